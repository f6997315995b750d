// Copy and paste of narrow text for the scripts.
#pragma once

#include <string>

bool clipboardSetText(const std::string& text);
bool clipboardGetText(std::string* text);
