#pragma once
// Text on its way to a terminal or a pipe leaves in the character set of the user's locale, so a
// terminal that shows only ASCII never gets bytes it cannot show. UTF-8 is written here; another
// set through the system's converter, which transliterates what the set lacks ("?" where nothing
// better exists). Plain ASCII gets the letters of the program's own texts spelled out first
// ("Geraet"); a system's text (a path) keeps its "?", so it is not taken for another name.
// File contents never pass through here.
#include <string>
#include <string_view>

class LocaleText {
 public:
  // charset: a name the system knows, as LocaleCharset() gives it.
  explicit LocaleText(std::string charset);

  // The character set of the current locale; the program must have called setlocale() first.
  static LocaleText Current();

  const std::string& Charset() const { return Target; }

  // The program's own texts (Windows-1252).
  std::string FromCp1252(std::string_view text) const;
  // The program's own texts made up in UTF-8 (a verdict, an error with a path in it).
  std::string FromOwnUtf8(std::string_view text) const;
  // Texts already in UTF-8 (system reasons, path names); a byte that is not UTF-8 shows as "?".
  std::string FromUtf8(std::string_view text) const;

 private:
  std::string Target;
  bool TargetIsUtf8;
};
