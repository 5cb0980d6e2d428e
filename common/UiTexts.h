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
