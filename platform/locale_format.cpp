// Dates and times for the user's locale over the C library's locales.
#include "platform/locale_format.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/text.h"

namespace platform {
namespace {

// The user's time locale, made once; the "C" locale when the environment
// names one the host does not have.
locale_t userLocale() {
  // The lambda runs once even when several threads arrive together. The locale object is then
  // shared by later calls, so callers must not free it.
  static locale_t locale = [] {
    // The empty name takes the locale from the environment. LC_CTYPE is loaded beside LC_TIME
    // because toUtf16 asks this same locale for its character set.
    locale_t made = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", locale_t(0));
    if (!made) made = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", locale_t(0));
    return made;
  }();
  return locale;
}

// Text of the locale's character set as UTF-16.
std::u16string toUtf16(const std::string& text, locale_t locale) {
  const char* codeset = locale ? nl_langinfo_l(CODESET, locale) : "UTF-8";
  // ANSI_X3.4-1968 is glibc's name for plain ASCII, a subset of UTF-8, so both names skip iconv.
  if (!codeset || !std::strcmp(codeset, "UTF-8") || !std::strcmp(codeset, "ANSI_X3.4-1968")) {
    return utf8ToWide(text);
  }
  iconv_t conv = iconv_open("UTF-16LE", codeset);
  if (conv == iconv_t(-1)) return utf8ToWide(text);
  // Four output bytes for each input byte leave room for a surrogate pair even where a single byte
  // yields one.
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* dst = &out[0];
  size_t outLeft = out.size();
  const size_t done = iconv(conv, &in, &inLeft, &dst, &outLeft);
  iconv_close(conv);
  // A failed conversion drops the partial output and reads the whole text as UTF-8 instead.
  if (done == size_t(-1)) return utf8ToWide(text);
  std::u16string result;
  // iconv lowers outLeft as it writes, so the difference is the byte count produced. The bytes are
  // joined low first, whatever the host's byte order: E9 00 becomes 0x00E9.
  for (size_t i = 0; i + 1 < out.size() - outLeft; i += 2) {
    result.push_back(char16_t(uint8_t(out[i]) | (uint8_t(out[i + 1]) << 8)));
  }
  return result;
}

// Both public calls check this first, because month and weekday are later added to langinfo items:
// a weekday of 7 or a month of 0 would pick an unrelated item.
bool validTime(const SYSTEMTIME* t) {
  return t && t->wMonth >= 1 && t->wMonth <= 12 && t->wDay >= 1 && t->wDay <= 31 &&
         t->wDayOfWeek <= 6 && t->wHour <= 23 && t->wMinute <= 59 && t->wSecond <= 59;
}

// A tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. The weekday is
// copied because strftime reads it from the struct and does not work it out from the date.
std::tm tmOf(const SYSTEMTIME& t) {
  std::tm tm{};
  tm.tm_year = int(t.wYear) - 1900;
  tm.tm_mon = int(t.wMonth) - 1;
  tm.tm_mday = t.wDay;
  tm.tm_wday = t.wDayOfWeek;
  tm.tm_hour = t.wHour;
  tm.tm_min = t.wMinute;
  tm.tm_sec = t.wSecond;
  return tm;
}

// strftime returns 0 when the result does not fit the buffer, which gives an empty string here.
std::string formatTm(const char* format, const std::tm& tm, locale_t locale) {
  char buffer[512];
  const size_t n = locale ? strftime_l(buffer, sizeof buffer, format, &tm, locale)
                          : std::strftime(buffer, sizeof buffer, format, &tm);
  return std::string(buffer, n);
}

// An empty result means the locale has no such item; callers that need a format then put in a
// default.
std::string langInfo(nl_item item, locale_t locale) {
  const char* text = locale ? nl_langinfo_l(item, locale) : nullptr;
  return text ? text : "";
}

// Pads on the left but does not cut: 7 at width 2 gives "07", and 12 at width 1 stays "12".
std::u16string number(unsigned value, int width) {
  std::string digits = std::to_string(value);
  while (int(digits.size()) < width) digits.insert(digits.begin(), '0');
  return std::u16string(digits.begin(), digits.end());
}

// The date picture's fields, as the system's date pictures name them.
std::u16string formatPicture(const std::u16string& picture, const SYSTEMTIME& t,
                             locale_t locale) {
  std::u16string out;
  size_t i = 0;
  while (i < picture.size()) {
    const char16_t c = picture[i];
    // A run of one repeated character is read as one field, so "dddd" is a single field of four,
    // not two of "dd".
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    if (c == u'\'') {
      // Quoted text; a doubled quote stands for one.
      size_t j = i + 1;
      while (j < picture.size()) {
        if (picture[j] == u'\'') {
          if (j + 1 < picture.size() && picture[j + 1] == u'\'') {
            out.push_back(u'\'');
            j += 2;
            continue;
          }
          break;
        }
        out.push_back(picture[j++]);
      }
      // j is at the closing quote, or at the picture's end when the quote is not closed; then i
      // passes the end and the outer loop stops.
      i = j + 1;
      continue;
    }
    if (c == u'd') {
      if (run == 1 || run == 2) {
        out += number(t.wDay, int(run));
      } else {
        // DAY_1 and ABDAY_1 are Sunday, and wDayOfWeek counts from 0 for Sunday, so the two add
        // directly. Runs longer than four also give the full name.
        const nl_item item = run == 3 ? ABDAY_1 : DAY_1;
        out += toUtf16(langInfo(nl_item(item + t.wDayOfWeek), locale), locale);
      }
    } else if (c == u'M') {
      if (run == 1 || run == 2) {
        out += number(t.wMonth, int(run));
      } else {
        const nl_item item = run == 3 ? ABMON_1 : MON_1;
        // Months count from 1, so 1 is taken off: January must land on MON_1 itself.
        out += toUtf16(langInfo(nl_item(item + t.wMonth - 1), locale), locale);
      }
    } else if (c == u'y') {
      // For 2005, "y" gives "5", "yy" gives "05", and three or more give "2005".
      out += run <= 2 ? number(t.wYear % 100u, int(run)) : number(t.wYear, 4);
    } else {
      out.append(run, c);
    }
    i += run;
  }
  return out;
}

// The locale's time form without its seconds field (and the separator
// before it).
std::string timeFormatWithoutSeconds(locale_t locale) {
  std::string format = langInfo(T_FMT, locale);
  if (format.empty()) format = "%H:%M:%S";
  // The compound fields %T and %r hide their seconds, so they are spelled out first; the second
  // pass then has just %S to look for.
  std::string expanded;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char f = format[i + 1];
      if (f == 'T') {
        expanded += "%H:%M:%S";
      } else if (f == 'r') {
        const std::string ampm = langInfo(T_FMT_AMPM, locale);
        expanded += ampm.empty() ? "%I:%M:%S %p" : ampm;
      } else {
        expanded.append(format, i, 2);
      }
      ++i;
    } else {
      expanded.push_back(format[i]);
    }
  }
  std::string out;
  for (size_t i = 0; i < expanded.size(); ++i) {
    if (expanded[i] == '%' && i + 1 < expanded.size()) {
      size_t field = i + 1;
      // E and O are modifiers that sit between the percent sign and the field letter, so "%OS"
      // counts as seconds too.
      if ((expanded[field] == 'E' || expanded[field] == 'O') && field + 1 < expanded.size()) ++field;
      // "%H:%M:%S" becomes "%H:%M", and "%I:%M:%S %p" becomes "%I:%M %p". A letter or digit before
      // the seconds stays, since it may be the end of another field.
      if (expanded[field] == 'S') {
        // The separator written just before the seconds goes with them.
        if (!out.empty() && out.back() != '%' && !std::isalnum(uint8_t(out.back()))) out.pop_back();
        i = field;
        continue;
      }
      out.append(expanded, i, field - i + 1);
      i = field;
      continue;
    }
    out.push_back(expanded[i]);
  }
  return out;
}

// The count includes the terminator: a text of 10 units needs 11. Capacity 0 is a size query and
// writes nothing; a buffer that is too small is left untouched.
int deliver(const std::u16string& text, char16_t* out, int capacity) {
  const int needed = int(text.size()) + 1;
  if (capacity == 0) return needed;
  if (!out || capacity < needed) return 0;
  std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
  out[text.size()] = 0;
  return needed;
}

}  // namespace

int GetDateFormatW(uint32_t, uint32_t, const SYSTEMTIME* time, const char16_t* picture,
                   char16_t* out, int capacity) {
  if (!validTime(time) || capacity < 0) return 0;
  const locale_t locale = userLocale();
  std::u16string text;
  if (picture) {
    text = formatPicture(picture, *time, locale);
  } else {
    std::string format = langInfo(D_FMT, locale);
    // %x is strftime's own date form, used when the locale gives none.
    text = toUtf16(formatTm(format.empty() ? "%x" : format.c_str(), tmOf(*time), locale), locale);
  }
  return deliver(text, out, capacity);
}

int GetTimeFormatW(uint32_t, uint32_t flags, const SYSTEMTIME* time, const char16_t* picture,
                   char16_t* out, int capacity) {
  if (!validTime(time) || picture || capacity < 0) return 0;
  const locale_t locale = userLocale();
  std::string format = (flags & TIME_NOSECONDS) ? timeFormatWithoutSeconds(locale)
                                                : langInfo(T_FMT, locale);
  if (format.empty()) format = "%H:%M:%S";
  return deliver(toUtf16(formatTm(format.c_str(), tmOf(*time), locale), locale), out, capacity);
}

}  // namespace platform
