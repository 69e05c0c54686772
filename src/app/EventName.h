#pragma once
#include <cstdint>

// The ids of the game's messages (GameMessenger). The upper 16 bits carry the group. Id 0 is
// no message: sending it reaches nobody.
class EventName {
public:
    // 0x1xxxx: frame, ad mask and balances
    static constexpr std::uint32_t CHECK_PLAYER_NETWORK = 0x10001;       // int 0: offline
    static constexpr std::uint32_t SHOW_TOAST = 0x10002;                 // text, "#" separates toasts
    static constexpr std::uint32_t LOAD_SUSS = 0x10003;                  // none
    static constexpr std::uint32_t EVENT_SHOW_AD_APP_FOCUS = 0x10005;    // ad reply
    static constexpr std::uint32_t EVENT_AD_MASK_OPEN = 0x10006;         // none
    static constexpr std::uint32_t EVENT_AD_MASK_CLOSE = 0x10007;        // none
    static constexpr std::uint32_t EVENT_BTN_REFRESH_COINS = 0x10008;    // none
    static constexpr std::uint32_t EVENT_BTN_REFRESH_DIAMOND = 0x10009;  // none
    static constexpr std::uint32_t EVENT_SETTING_BACK_LOBBY = 0x10010;   // none

    // 0x2xxxx: board, fly-ins and tutorial
    static constexpr std::uint32_t EVENT_GAME_REFRESH_GAME_INFO = 0x20001;     // none
    static constexpr std::uint32_t EVENT_GAME_REFRESH_INFO = 0x20002;          // unused
    static constexpr std::uint32_t EVENT_GAME_NEW_ROUND = 0x20003;             // none
    static constexpr std::uint32_t EVENT_GAME_REVIVAL = 0x20004;               // none
    static constexpr std::uint32_t EVENT_GAME_CHANGE_STAGE = 0x20005;          // int: the new stage
    static constexpr std::uint32_t EVENT_GAME_ADD_COINS_ANI = 0x20006;         // double: the amount
    static constexpr std::uint32_t EVENT_GAME_ADD_DIAMOND_ANI = 0x20007;       // int: the amount
    static constexpr std::uint32_t EVENT_GAME_ADD_PIGGY_COINS_ANI = 0x20008;   // float: the amount
    static constexpr std::uint32_t EVENT_GAME_CHANGE_STAGE_FINISH = 0x20009;   // none
    static constexpr std::uint32_t EVENT_GAME_GUIDE_STEP = 0x20010;            // GuideMessageInfo
    static constexpr std::uint32_t EVENT_GAME_GUIDE_NEXT_STEP = 0x20011;       // unused
    static constexpr std::uint32_t EVENT_GAME_GUIDE_MAP_STEP = 0x20012;        // unused
    static constexpr std::uint32_t EVENT_GAME_GUIDE_STOP = 0x20013;            // none
    static constexpr std::uint32_t EVENT_GAME_FINGER_SET_TIME = 0x20019;       // none
    static constexpr std::uint32_t EVENT_GAME_ADD_TOOL_GRID = 0x20020;         // none
    static constexpr std::uint32_t EVENT_GAME_ADD_BLOCK_ANI = 0x20021;         // none
    static constexpr std::uint32_t EVENT_GAME_END_OPEN_ANI = 0x200000;         // none (six hex digits)

    // 0x3xxxx: tools, daily reward, season pass and gallery
    static constexpr std::uint32_t EVENT_GAME_CLOSE_STORE = 0x30002;              // unused
    static constexpr std::uint32_t EVENT_GAME_CLOSE_ADCOUNTDOWN = 0x30003;        // unused
    static constexpr std::uint32_t EVENT_GAME_ADD_TOOL_BY_AD = 0x30004;           // ad reply
    static constexpr std::uint32_t EVENT_GAME_ADD_TOOL_REFRESH = 0x30005;         // none
    static constexpr std::uint32_t EVENT_GAME_ADD_TOOL_ANI = 0x30006;             // text: tool word
    static constexpr std::uint32_t EVENT_GAME_GET_DAILY_REWARD_ANI = 0x30007;     // ad reply
    static constexpr std::uint32_t EVENT_GAME_SUPREME_REFRESH = 0x30008;          // none
    static constexpr std::uint32_t EVENT_GAME_GALLERY_SHOW_FULL = 0x30009;        // GamePhotoItem
    static constexpr std::uint32_t EVENT_GAME_GALLERY_CHANGE_FULL = 0x30010;      // GamePhotoItem
    static constexpr std::uint32_t EVENT_GAME_GALLERY_SHOW_DETAIL = 0x30011;      // GamePhotoItem
    static constexpr std::uint32_t EVENT_GAME_GALLERY_CLOSE_DETAIL = 0x30012;     // none
    static constexpr std::uint32_t EVENT_GAME_GALLERY_CLICK_DETAIL = 0x30013;     // none
    static constexpr std::uint32_t EVENT_GAME_GALLERY_CLICK_LIKE = 0x30014;       // none
    static constexpr std::uint32_t EVENT_GAME_GALLERY_CLICK_DOWN = 0x30015;       // none
    static constexpr std::uint32_t EVENT_GAME_GALLERY_CLICK_SET = 0x30016;        // none
    static constexpr std::uint32_t EVENT_GAME_GALLERY_CLICK_VIDEO = 0x30017;      // none
    static constexpr std::uint32_t EVENT_GAME_GALLERY_DOWN_INFO = 0x30018;        // GamePhotoItem
    static constexpr std::uint32_t EVENT_GAME_GALLERY_DOWN_AD = 0x30019;          // ad reply
    static constexpr std::uint32_t EVENT_GAME_GALLERY_SET_INFO = 0x30020;         // GamePhotoItem
    static constexpr std::uint32_t EVENT_GAME_GALLERY_INIT_SUSS = 0x30021;        // none
    static constexpr std::uint32_t EVENT_GAME_GALLERY_WALLPAPER_SUSS = 0x30022;   // none
    static constexpr std::uint32_t EVENT_GAME_GALLERY_WALLPAPER_AD = 0x30023;     // ad reply
    static constexpr std::uint32_t EVENT_GAME_GALLERY_CLICK_DELETE = 0x30024;     // none
    static constexpr std::uint32_t EVENT_GAME_GALLERY_DELETE_INFO = 0x30025;      // GamePhotoItem
    static constexpr std::uint32_t EVENT_GAME_GALLERY_DELETE_SUSS = 0x30026;      // none
    static constexpr std::uint32_t EVENT_GAME_GALLERY_SWITCH_PIC = 0x30027;       // GamePhotoItem

    // 0x4xxxx: ad-driven unlocks and results
    static constexpr std::uint32_t EVENT_GAME_SELECT_PHOTOS_AD = 0x40001;            // ad reply
    static constexpr std::uint32_t EVENT_GAME_RESULT_RECEIVE_PHOTOS_AD = 0x40002;    // ad reply
    static constexpr std::uint32_t EVENT_GAME_RESULT_DOWNLOAD_PHOTOS_AD = 0x40003;   // ad reply
    static constexpr std::uint32_t EVENT_GAME_ENTER_GAME_AD = 0x40004;               // ad reply
    static constexpr std::uint32_t EVENT_GAME_CONFLATE_AD = 0x40005;                 // ad reply
    static constexpr std::uint32_t EVENT_GAME_EATRA_LEVEL_UNLOCK_BY_AD = 0x40006;    // ad reply
    static constexpr std::uint32_t EVENT_GAME_EATRA_LEVEL_UNLOCK_SUCC = 0x40007;     // ExtraLevelUIItem
    static constexpr std::uint32_t EVENT_GAME_PIGGY_BANK_AD = 0x40008;               // ad reply
    static constexpr std::uint32_t EVENT_GAME_REFRESH_PLAYER_INFO = 0x40009;         // none
    static constexpr std::uint32_t EVENT_GAME_SPECIAL_LEVEL_AD = 0x40010;            // ad reply

    // 0x5xxxx: revival, results and app state
    static constexpr std::uint32_t EVENT_GAME_REVIVAL_BY_AD = 0x50001;          // ad reply
    static constexpr std::uint32_t EVENT_GAME_HISTORY_ENTER_GAME = 0x50002;     // int: the level
    static constexpr std::uint32_t EVENT_GAME_RESULT_GET_COIN_BY_AD = 0x50003;  // ad reply
    static constexpr std::uint32_t EVENT_GAME_ADD_TIME_SHOW_AD = 0x50004;       // unused
    static constexpr std::uint32_t EVENT_ADD_COIN_BY_AD = 0x50005;              // ad reply
    static constexpr std::uint32_t EVENT_GAME_REVIVAL_BY_COINS = 0x50006;       // none
    static constexpr std::uint32_t EVENT_GAME_REVIVAL_BY_CD_SUSS = 0x50007;     // none
    static constexpr std::uint32_t EVENT_GAME_APPLICATION_PAUSE = 0x50008;      // bool: paused
    static constexpr std::uint32_t EVENT_GAME_OPEN_OTHER_UI = 0x50009;          // bool: popup opened

    // 0x6xxxx: story levels and characters
    static constexpr std::uint32_t EVENT_UNLOCK_MAIN_CHARACTER_CLICK = 0x60001;        // int: story level
    static constexpr std::uint32_t EVENT_UNLOCK_MAIN_CHARACTER_SHOW_CLICK = 0x60002;   // none
    static constexpr std::uint32_t EVENT_UNLOCK_LOVER_BY_AD = 0x60003;                 // ad reply
    static constexpr std::uint32_t EVENT_UNLOCK_LOVER_CHARACTER_SHOW_CLICK = 0x60004;  // int: level
    static constexpr std::uint32_t EVENT_GAME_RESTART_BY_AD = 0x60005;                 // ad reply
    static constexpr std::uint32_t EVENT_LOVER_SHOW_TIPS = 0x60006;                    // none

    // 0x7xxxx: album, prize wheel, settings and story slots
    static constexpr std::uint32_t EVENT_ALBUM_SHOW_DETAIL_ITEM = 0x70001;     // int: list index
    static constexpr std::uint32_t EVENT_GAME_LOTTERY_BY_AD = 0x70002;         // ad reply
    static constexpr std::uint32_t EVENT_GAME_BACK_LOBBY_BY_AD = 0x70003;      // ad reply
    static constexpr std::uint32_t EVENT_OUR_UNLOCK_BY_AD = 0x70004;           // ad reply
    static constexpr std::uint32_t EVENT_OUR_DOWN_BY_AD = 0x70005;             // ad reply
    static constexpr std::uint32_t EVENT_OUR_ITEM_CLICK = 0x70006;             // int: photo id
    static constexpr std::uint32_t EVENT_OUR_ITEM_DOWN_LOCAL_CLICK = 0x70007;  // int: photo id
};
