#pragma once
// What the main dialog writes and reports while work is in progress: the formats of its
// values, its log lines and the analytics event names. Each is written here once; the
// Korean texts it shows are in common/UiTexts.h.

// ---- Formats of values (printf style, narrow; the results are shown as UTF-16) ----
inline constexpr char FMT_PERCENT[] = "%.2f%%";
inline constexpr char FMT_PERCENT_SIZES[] = "%.2f%%(%sB/%sB)";
inline constexpr char FMT_SPEED[] = "%sB/s";
inline constexpr char FMT_COUNT[] = "%d/%d";
inline constexpr char FMT_TIME_SPAN[] = "%02d:%02d:%02d";
inline constexpr char FMT_MILESTONE[] = "%.2f";

// ---- Log lines ----
inline constexpr char LOG_SELF_PATCH_DONE[] = "NM_LAUNCHER_SELF_PATCH_DONE";
// "状态333" in the narrow code page (GBK): the runtime is missing.
inline constexpr char LOG_RUNTIME_MISSING[] = "\xD7\xB4\xCC\xAC" "333";
inline constexpr char LOG_GAME_START_FORMAT[] = "start patch tovrik= %s ,cmdline =%s";

// ---- Analytics events ----
inline constexpr char16_t EV_LAUNCHER_START[] = u"LE_LauncherStart";
inline constexpr char16_t EV_UPDATE_SELF_START[] = u"LE_UpdateSelfStart";
inline constexpr char16_t EV_UPDATE_SELF_FAIL[] = u"LE_UpdateSelfFail";
inline constexpr char16_t EV_UPDATE_SELF_NO_NEED[] = u"LE_UpdateSelfNoNeed";
inline constexpr char16_t EV_UPDATE_SELF_SUCCESS[] = u"LE_UpdateSelfSuccess";
inline constexpr char16_t EV_UPDATE_SELF_VERSION[] = u"LE_UpdateSelfVersion";
inline constexpr char16_t EV_RP_INSTALL_VERSION[] = u"LE_RPInstallVersion";
inline constexpr char16_t EV_GAME_PATCH_VERSION[] = u"LE_GamePatchVersion";
inline constexpr char16_t EV_GAME_REPAIR_VERSION[] = u"LE_GameRepaireVersion";
inline constexpr char16_t EV_UPDATE_SELF_DOWN[] = u"LE_UpdateSelfDown";
inline constexpr char16_t EV_RP_INSTALL_DOWN[] = u"LE_RPInstallDown";
inline constexpr char16_t EV_GAME_PATCH_DOWN[] = u"LE_GamePatchDown";
inline constexpr char16_t EV_GAME_REPAIR_DOWN[] = u"LE_GameRepaireDown";
inline constexpr char16_t EV_CP_DOWN_PAGE[] = u"LE_CPDownPage";
inline constexpr char16_t EV_INSTALL_WITH_MODE[] = u"LE_InstallWithMode";
inline constexpr char16_t EV_GAME_CHECK_UPDATE[] = u"LE_GameCheckUpdate";
inline constexpr char16_t EV_START_GAME_PATCH[] = u"LE_StartGamePatch";
inline constexpr char16_t EV_GAME_PATCH_FAIL[] = u"LE_GamePatchFail";
inline constexpr char16_t EV_GAME_PATCH_NO_NEED[] = u"LE_GamePatchNoNeed";
inline constexpr char16_t EV_START_RP_INSTALL[] = u"LE_StartRPInstall";
inline constexpr char16_t EV_START_REPAIR[] = u"LE_StartRepire";
inline constexpr char16_t EV_RP_INSTALL_FAIL[] = u"LE_RPInstallFail";
inline constexpr char16_t EV_GAME_REPAIR_FAIL[] = u"LE_GameRepaireFail";
inline constexpr char16_t EV_RP_INSTALL_NO_NEED[] = u"LE_RPInstallNoneed";
inline constexpr char16_t EV_RP_INSTALL_SUCCESS[] = u"LE_RPInstallSuccess";
inline constexpr char16_t EV_GAME_REPAIR_SUCCESS[] = u"LE_GameRepaireSuccess";
inline constexpr char16_t EV_START_CP_INSTALL[] = u"LE_StartCPInstall";
inline constexpr char16_t EV_INSTALL_BY_CP_FAIL[] = u"LE_InstallByCPFail";
inline constexpr char16_t EV_INSTALL_SUCCESS[] = u"LE_InstallSuccess";
inline constexpr char16_t EV_GAME_START_ERROR[] = u"LE_GameStartError";
inline constexpr char16_t EV_GAME_START_SUCCESS[] = u"LE_GameStartSuccess";

// The detail of "LE_InstallWithMode".
inline constexpr char16_t DETAIL_COMPRESSION[] = u"compression";
