#pragma once
// What the main dialog shows and reports while work is in progress: the Korean texts of its
// labels and boxes, the formats of its values, the analytics event names and the failure
// reasons. Each is written here once; the reaction tables name them.

// ---- Labels ----
inline constexpr char16_t TXT_VERSION_CAPTION[] = u"현재 버전:";
inline constexpr char16_t TXT_LATEST_CAPTION[] = u"업데이트 버전:";
inline constexpr char16_t TXT_PROGRESS_CAPTION[] = u"현재 진행도:";
inline constexpr char16_t TXT_SPEED_CAPTION[] = u"속도:";
inline constexpr char16_t TXT_FILE_COUNT_CAPTION[] = u"파일 수량:";
inline constexpr char16_t TXT_UNZIP_CAPTION[] = u"압축 해제 중:  ";
inline constexpr char16_t TXT_FILE_CAPTION[] = u"파일:";
inline constexpr char16_t TXT_DOWNLOAD_CAPTION[] = u"파일 다운로드:";
inline constexpr char16_t TXT_REMAINING_CAPTION[] = u"남은 시간 예상";
inline constexpr char16_t TXT_FILE_REPAIR_PREFIX[] = u"파일 복구:";
inline constexpr char16_t TXT_UNKNOWN_VERSION[] = u"미확인";
inline constexpr char16_t TXT_ZERO_PERCENT[] = u"0%";

// ---- Formats of values (printf style, narrow; the results are shown as UTF-16) ----
inline constexpr char FMT_PERCENT[] = "%.2f%%";
inline constexpr char FMT_PERCENT_SIZES[] = "%.2f%%(%sB/%sB)";
inline constexpr char FMT_SPEED[] = "%sB/s";
inline constexpr char FMT_COUNT[] = "%d/%d";
inline constexpr char FMT_TIME_SPAN[] = "%02d:%02d:%02d";
// Between the file-repair prefix and the file's name in the status line.
inline constexpr char16_t TXT_STATUS_PAIR_SEPARATOR[] = u"  ";
inline constexpr char FMT_MILESTONE[] = "%.2f";

// ---- Status line ----
inline constexpr char16_t TXT_GAME_NOT_FOUND[] = u"게임업데이트실패게임을찾을수없습니다";
inline constexpr char16_t TXT_CHECKING_UPDATE[] = u"업데이트확인중";
inline constexpr char16_t TXT_PATCH_UPDATE_START[] = u"파일 업데이트를 시작합니다.";
inline constexpr char16_t TXT_PATCH_UNPACKING[] = u"파일 업데이트 중 - 압축 푸는 중";
inline constexpr char16_t TXT_PATCH_ANALYSING[] = u"업데이트 파일 분석 중...";
inline constexpr char16_t TXT_PATCH_REPLACING[] = u"업데이트 파일을 덮어쓰는 중입니다. 해당 화면에서 나가지 말아주세요!!!";
inline constexpr char16_t TXT_PATCH_CLEANUP[] = u"임시 리소스 삭제 중...";
inline constexpr char16_t TXT_UNZIPPING_INSTALL[] = u"게임 설치 파일 압축 해제 중......";
inline constexpr char16_t TXT_PATCH_CHECK_START[] = u"업데이트 체크를 시작합니다...";
inline constexpr char16_t TXT_PATCH_IN_PROGRESS[] = u"업데이트를 진행 중입니다...";
inline constexpr char16_t TXT_PATCH_DOWNLOADING[] = u"업데이트 파일을 다운 중입니다...";
inline constexpr char16_t TXT_UPDATE_COMPLETE[] = u"업데이트 완료.";
inline constexpr char16_t TXT_LAUNCHER_RUNNING[] = u"게임 런처 실행 중..... ";
inline constexpr char16_t TXT_REPAIRING[] = u"버전 복구 중...";
inline constexpr char16_t TXT_INSTALL_DOWNLOADING[] = u"게임 설치 파일 다운로드 중......";
inline constexpr char16_t TXT_VERSION_CHECK_FAILED[] = u"버전 업데이트 확인에 실패하였습니다.";
inline constexpr char16_t TXT_INSTALL_FAILED[] = u"게임 설치에 실패하였습니다.";
inline constexpr char16_t TXT_REPAIR_FAILED[] = u"복구 실패.";

// ---- Boxes ----
inline constexpr char16_t TXT_NOTICE_CAPTION[] = u"안내";
inline constexpr char16_t TXT_BOX_SELF_UPDATE_FAILED[] = u"버전 업데이트 확인에 실패하였습니다.\r\n잠시 후 다시 시도하여 주세요.";
inline constexpr char16_t TXT_BOX_PATCH_FAILED[] = u"게임 업데이트 실패.\r\n게임을 복구하시겠습니까?";
inline constexpr char16_t TXT_BOX_ASK_REPAIR[] = u"게임을 복구하시겠습니까?";
inline constexpr char16_t TXT_BOX_INSTALL_FAILED[] = u"게임 설치에 실패하였습니다. 다른 방법을 통해 설치하시겠습니까?";
inline constexpr char16_t TXT_BOX_REPAIR_FAILED[] = u"게임 복구 실패.\r\n잠시 후 다시 시도하여 주세요.";
inline constexpr char16_t TXT_BOX_NO_RUNTIME[] =
    u"컴퓨터에 VC++ 프로그램이 없습니다.\r\n 확인 버튼을 눌러 프로그램을 설치 해 주세요.";
// Shown in the status line and in the box when the game cannot be started.
inline constexpr char16_t TXT_GAME_START_FAILED[] = u"게임 시작 실패.\r\n잠시 후 다시 시도하여 주세요.";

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
