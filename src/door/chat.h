// Sysop chat: the sysop breaks into the session from any prompt.
#pragma once

namespace vane {

// Line-by-line chat until "/quitchat" and four quiet seconds, or F10. The
// interrupted prompt line is shown again afterwards and the caller gets
// the chat time back. Called from inside a key wait (sysop_function_key);
// the F10 that ends it arrives through the same wait, nested once.
void chat_mode();

}  // namespace vane
