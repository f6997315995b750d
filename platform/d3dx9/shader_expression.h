// The integer expressions of the shader preprocessor's #if and #elif, after
// macro expansion: numbers (decimal, 0x hex, 0 octal), names that are left
// (0), unary + - ! ~, * / % + - << >> < <= > >= == != & ^ | && || and ?:,
// with C's precedence.
#pragma once

#include <string>

namespace platform {

// False with the reason in `why` for a malformed expression or a division
// by zero.
bool evaluateShaderExpression(const std::string& text, long long& value, std::string& why);

}  // namespace platform
