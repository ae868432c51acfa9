// A new transaction is stamped with the clock: a case and its reference made a second (or a day) apart differ
// there and nowhere else.
#pragma once

#include <string>
#include <string_view>

namespace nisttest {

// `text` with the digits of every date and time a new transaction is stamped with turned to '0', sizes kept:
// "YYYY-MM-DDThh:mm:ssZ" and "YYYYMMDDhhmmssZ" anywhere, the XML date "<nc:Date>YYYY-MM-DD<" and the traditional
// date field "1.005:YYYYMMDD" (or "1.05:" with two-digit tags), and "1.005:YYYY-MM-DD" for a caller that
// prefixes the field's XML answer so.
inline std::string WithoutClock(std::string text) {
  static constexpr std::string_view kForms[] = {"9999-99-99T99:99:99Z", "99999999999999Z", "<nc:Date>9999-99-99<",
                                                "1.005:9999-99-99", "1.005:99999999", "1.05:99999999"};
  const auto matches = [&](size_t at, std::string_view form) {
    if (at + form.size() > text.size()) return false;
    for (size_t i = 0; i < form.size(); ++i) {
      const char c = text[at + i];
      if (form[i] == '9' ? c < '0' || c > '9' : c != form[i]) return false;
    }
    return true;
  };
  for (size_t at = 0; at < text.size(); ++at)
    for (std::string_view form : kForms)
      if (matches(at, form)) {
        for (size_t i = 0; i < form.size(); ++i)
          if (form[i] == '9') text[at + i] = '0';
        at += form.size() - 1;
        break;
      }
  return text;
}

}  // namespace nisttest
