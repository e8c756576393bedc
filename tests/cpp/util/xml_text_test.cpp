#include <gtest/gtest.h>

#include <string>

#include "util/xml_text.hpp"

namespace {

TEST(XmlText, EscapesSpecialsAndReplacesWhatXmlCannotHold) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a<b>&\"c\"'", "a&lt;b&gt;&amp;&quot;c&quot;&apos;"},
        {"tab\tline\ncr\r", "tab\tline\ncr\r"},
        {"\xC2\xB5m \xE2\x80\x94", "\xC2\xB5m \xE2\x80\x94"},   // valid UTF-8 stays
        {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},          // controls are not XML characters
        {"\x01\x1F", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"bad\xFF", "bad\xEF\xBF\xBD"},                          // invalid UTF-8
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate, byte by byte
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},                        // U+FFFE is no XML character
    };
    for (const Case& c : cases) EXPECT_EQ(qel::util::xml_escaped(c.in), c.out) << c.in;
}

}  // namespace
