#pragma once

// Wires every link that a lower layer declares (the links structs of GameConst, GameDataManager,
// ShowPhotoUtil, TextureRequestManager, PhotoByTagLoader, NewMapView, NewGameResult, AdMask,
// MaxAdsManager, TopOnAdsManager and Main) to the subsystem that serves it, in the current game
// context. The start scene calls it once, before anything runs.
void WireLinks();
