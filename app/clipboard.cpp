/*
 * Moves text through the platform clipboard as one CF_TEXT block, closing the clipboard again on
 * every path that opened it.
 */
#include "app/clipboard.h"

#include <cstring>

#include "platform/clipboard.h"

bool clipboardSetText(const std::string& text) {
  if (!platform::OpenClipboard(nullptr)) return false;
  platform::EmptyClipboard();
  // The block holds the text and its terminator.
  platform::SetClipboardData(platform::CF_TEXT, text.c_str(), text.size() + 1);
  return platform::CloseClipboard();
}

bool clipboardGetText(std::string* text) {
  if (!platform::OpenClipboard(nullptr)) return false;
  std::string block;
  if (!platform::GetClipboardData(platform::CF_TEXT, &block)) {
    platform::CloseClipboard();
    return false;
  }
  // Stops at the first terminator, or at the block's end if it has none. With a null text the call
  // merely tells whether text is available.
  if (text) text->assign(block.c_str(), strnlen(block.c_str(), block.size()));
  platform::CloseClipboard();
  return true;
}
