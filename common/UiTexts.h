#pragma once
// The fixed Korean texts that the user sees: message box texts and captions, the status
// line and the labels. Each text is written here once; code names it by its constant.

#include <string_view>

// ---- Message box captions ----
inline constexpr std::u16string_view TEXT_CAPTION_NOTICE = u"안내";
inline constexpr std::u16string_view TEXT_CAPTION_REPAIR = u"클라이언트 복구";

// ---- Message box texts ----
// The close button asks (with an empty caption).
inline constexpr std::u16string_view TEXT_ASK_CLOSE = u"\n\n정말로 종료하시겠습니까?";
// The client repair button asks.
inline constexpr std::u16string_view TEXT_ASK_REPAIR_CLIENT =
    u"아래 '확인' 버튼을 통해 클라이언트 오류 해결을 시도할 수 있습니다.\r\n 클라이언트 복구에 다소 시간이 걸릴 수 "
    u"있으니 잠시 기다려주세요.";
// The game runs while a repair or a patch would change its files.
inline constexpr std::u16string_view TEXT_ASK_CLOSE_GAME =
    u"클라이언트가 실행 중입니다.\r\n클라이언트를 종료하시겠습니까?";
// The download step finds too little free space.
inline constexpr std::u16string_view TEXT_DISK_FULL = u"디스크 공간이 부족합니다.";

// ---- Status line and labels ----
inline constexpr std::u16string_view TEXT_VERSION_CAPTION = u"현재 버전:";
inline constexpr std::u16string_view TEXT_LATEST_CAPTION = u"업데이트 버전:";
inline constexpr std::u16string_view TEXT_PROGRESS_CAPTION = u"현재 진행도:";
inline constexpr std::u16string_view TEXT_SPEED_CAPTION = u"속도:";
inline constexpr std::u16string_view TEXT_FILE_COUNT_CAPTION = u"파일 수량:";
inline constexpr std::u16string_view TEXT_UNZIP_CAPTION = u"압축 해제 중:  ";
inline constexpr std::u16string_view TEXT_FILE_CAPTION = u"파일:";
inline constexpr std::u16string_view TEXT_DOWNLOAD_CAPTION = u"파일 다운로드:";
inline constexpr std::u16string_view TEXT_REMAINING_CAPTION = u"남은 시간 예상";
inline constexpr std::u16string_view TEXT_FILE_REPAIR_PREFIX = u"파일 복구:";
inline constexpr std::u16string_view TEXT_UNKNOWN_VERSION = u"미확인";
inline constexpr std::u16string_view TEXT_ZERO_PERCENT = u"0%";
// Between the file-repair prefix and the file's name in the status line.
inline constexpr std::u16string_view TEXT_STATUS_PAIR_SEPARATOR = u"  ";
inline constexpr std::u16string_view TEXT_GAME_NOT_FOUND = u"게임업데이트실패게임을찾을수없습니다";
inline constexpr std::u16string_view TEXT_CHECKING_UPDATE = u"업데이트확인중";
inline constexpr std::u16string_view TEXT_PATCH_UPDATE_START = u"파일 업데이트를 시작합니다.";
inline constexpr std::u16string_view TEXT_PATCH_UNPACKING = u"파일 업데이트 중 - 압축 푸는 중";
inline constexpr std::u16string_view TEXT_PATCH_ANALYSING = u"업데이트 파일 분석 중...";
inline constexpr std::u16string_view TEXT_PATCH_REPLACING = u"업데이트 파일을 덮어쓰는 중입니다. 해당 화면에서 나가지 말아주세요!!!";
inline constexpr std::u16string_view TEXT_PATCH_CLEANUP = u"임시 리소스 삭제 중...";
inline constexpr std::u16string_view TEXT_UNZIPPING_INSTALL = u"게임 설치 파일 압축 해제 중......";
inline constexpr std::u16string_view TEXT_PATCH_CHECK_START = u"업데이트 체크를 시작합니다...";
inline constexpr std::u16string_view TEXT_PATCH_IN_PROGRESS = u"업데이트를 진행 중입니다...";
inline constexpr std::u16string_view TEXT_PATCH_DOWNLOADING = u"업데이트 파일을 다운 중입니다...";
inline constexpr std::u16string_view TEXT_UPDATE_COMPLETE = u"업데이트 완료.";
inline constexpr std::u16string_view TEXT_LAUNCHER_RUNNING = u"게임 런처 실행 중..... ";
inline constexpr std::u16string_view TEXT_REPAIRING = u"버전 복구 중...";
inline constexpr std::u16string_view TEXT_INSTALL_DOWNLOADING = u"게임 설치 파일 다운로드 중......";
inline constexpr std::u16string_view TEXT_VERSION_CHECK_FAILED = u"버전 업데이트 확인에 실패하였습니다.";
inline constexpr std::u16string_view TEXT_INSTALL_FAILED = u"게임 설치에 실패하였습니다.";
inline constexpr std::u16string_view TEXT_REPAIR_FAILED = u"복구 실패.";
// Shown in the status line and in the box when the game cannot be started.
inline constexpr std::u16string_view TEXT_GAME_START_FAILED = u"게임 시작 실패.\r\n잠시 후 다시 시도하여 주세요.";

// ---- Message box texts of the work in progress and the game start ----
inline constexpr std::u16string_view TEXT_BOX_SELF_UPDATE_FAILED = u"버전 업데이트 확인에 실패하였습니다.\r\n잠시 후 다시 시도하여 주세요.";
inline constexpr std::u16string_view TEXT_BOX_PATCH_FAILED = u"게임 업데이트 실패.\r\n게임을 복구하시겠습니까?";
inline constexpr std::u16string_view TEXT_BOX_ASK_REPAIR = u"게임을 복구하시겠습니까?";
inline constexpr std::u16string_view TEXT_BOX_INSTALL_FAILED = u"게임 설치에 실패하였습니다. 다른 방법을 통해 설치하시겠습니까?";
inline constexpr std::u16string_view TEXT_BOX_REPAIR_FAILED = u"게임 복구 실패.\r\n잠시 후 다시 시도하여 주세요.";
// The launcher's own directory cannot be written (followed by the directory): the launcher
// can neither update itself nor keep its log, and ends.
inline constexpr std::u16string_view TEXT_BOX_DIRECTORY_NOT_WRITABLE = u"런처 폴더에 쓸 수 없습니다.\r\n";
// The repair was asked for while another procedure still runs: it is not started.
inline constexpr std::u16string_view TEXT_BOX_REPAIR_WHILE_BUSY = u"다른 작업이 진행 중입니다.\r\n작업이 끝난 뒤 다시 시도하여 주세요.";
inline constexpr std::u16string_view TEXT_BOX_NO_RUNTIME = u"컴퓨터에 VC++ 프로그램이 없습니다.\r\n 확인 버튼을 눌러 프로그램을 설치 해 주세요.";
