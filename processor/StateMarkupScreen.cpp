/*
 * Decides whether text has the narrow XML shape the state writer produces. That shape is an
 * optional declaration, then one element tree containing attributes, text, the five predefined
 * entities and numeric character references, with only white space around it. Comments, CDATA,
 * DOCTYPE and processing instructions inside the tree are refused. The recogniser loops over the
 * text, keeping the names of open elements on a fixed stack instead of recursing, so nesting is
 * capped at the smaller of the caller's limit and 64. The result is the deepest nesting of open
 * (non-empty) elements, or -1 for anything refused.
 */
#include "processor/StateMarkupScreen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// Any depth limit above this is lowered to it.
constexpr int stackCapacity = 64;

bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Names use ASCII only, so a name beginning with a non-ASCII byte is refused.
bool isNameStart(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }

bool isNameChar(char c) noexcept { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Bytes the writer never puts into text or attribute values: control characters other
// than tab and line breaks (it writes those as numeric references).
bool isRawControl(char c) noexcept
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Excludes 0, surrogates and anything beyond Unicode, so "&#0;" and "&#xD800;" are refused.
bool isValidCharacter(std::uint32_t code) noexcept
{
    return code >= 1 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
}

int hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A recursive-descent recogniser without recursion: element names wait on a fixed stack.
class Recogniser
{
public:
    Recogniser(const char* textToRead, std::size_t textLength, int depthLimit) noexcept
        : text(textToRead), length(textLength), maxDepth(std::min(depthLimit, stackCapacity))
    {
    }

    // Succeeds only if the whole text is consumed; any content after the root element other than
    // white space gives -1.
    int run() noexcept
    {
        skipSpaces();
        if (startsWith("<?xml") && !header())
            return -1;
        skipSpaces();
        if (!startsWith("<") || !elementTree())
            return -1;
        skipSpaces();
        return position == length ? deepest : -1;
    }

private:
    struct NameRef
    {
        std::size_t start = 0, size = 0;
    };

    bool atEnd() const noexcept { return position >= length; }
    char peek() const noexcept { return position < length ? text[position] : '\0'; }

    bool startsWith(const char* prefix) const noexcept
    {
        const auto prefixLength = std::strlen(prefix);
        return position + prefixLength <= length && std::memcmp(text + position, prefix, prefixLength) == 0;
    }

    void skipSpaces() noexcept
    {
        while (!atEnd() && isSpace(text[position]))
            ++position;
    }

    // "<?xml", then its pseudo-attributes up to "?>", with no markup inside.
    bool header() noexcept
    {
        // The byte after "<?xml" must be white space or '?', so "<?xml-stylesheet" is refused.
        position += 5;
        if (atEnd() || !(isSpace(peek()) || peek() == '?'))
            return false;
        for (; !atEnd(); ++position)
        {
            const char c = text[position];
            if (c == '?')
            {
                if (!startsWith("?>"))
                    return false;
                position += 2;
                return true;
            }
            // The declaration may not contain markup or raw control bytes.
            if (c == '<' || c == '>' || c == '&' || isRawControl(c))
                return false;
        }
        return false;
    }

    // On failure the position is left unchanged.
    bool name(NameRef& ref) noexcept
    {
        if (atEnd() || !isNameStart(peek()))
            return false;
        ref.start = position;
        while (!atEnd() && isNameChar(peek()))
            ++position;
        ref.size = position - ref.start;
        return true;
    }

    // "&" already seen: a predefined entity or a numeric reference to a valid character.
    bool reference() noexcept
    {
        ++position;
        for (const char* entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (startsWith(entity))
            {
                position += std::strlen(entity);
                return true;
            }
        // Any other named entity, such as "&nbsp;", is refused.
        if (peek() != '#')
            return false;
        ++position;
        const bool hex = peek() == 'x';
        if (hex)
            ++position;
        std::uint32_t code = 0;
        int digits = 0;
        for (; !atEnd() && peek() != ';'; ++position, ++digits)
        {
            const int value = hex ? hexValue(peek()) : (peek() >= '0' && peek() <= '9' ? peek() - '0' : -1);
            // Six hex or seven decimal digits reach 0x10FFFF and 1114111. The largest seven-digit
            // value, 9999999, still fits in 32 bits, so code cannot wrap before isValidCharacter
            // sees it.
            if (value < 0 || digits >= (hex ? 6 : 7))
                return false;
            code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t>(value);
        }
        // Catches "&#;", "&#x;" and a reference that runs to the end of the text without a ';'.
        if (atEnd() || digits == 0 || !isValidCharacter(code))
            return false;
        ++position; // the ';'
        return true;
    }

    // The closing quote must match the opening one. A '<', a raw control byte or an invalid
    // reference inside the value is refused.
    bool attributeValue() noexcept
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++position;
        while (!atEnd())
        {
            const char c = peek();
            if (c == quote)
            {
                ++position;
                return true;
            }
            if (c == '&')
            {
                if (!reference())
                    return false;
                continue;
            }
            if (c == '<' || isRawControl(c))
                return false;
            ++position;
        }
        return false;
    }

    // After the element's name: attributes, then "/>" (true, empty) or ">" (false, open).
    // Refused markup leaves `ok` false.
    bool startTagEnd(bool& ok) noexcept
    {
        ok = false;
        for (;;)
        {
            const auto before = position;
            skipSpaces();
            if (startsWith("/>"))
            {
                position += 2;
                ok = true;
                return true;
            }
            if (startsWith(">"))
            {
                ++position;
                ok = true;
                return false;
            }
            NameRef attribute;
            // After an attribute value, white space must come before the next name, so
            // "a='1'b='2'" is refused; the same applies to "=" straight after the element name.
            if (position == before || !name(attribute))
                return false; // attributes are separated by white space
            skipSpaces();
            if (peek() != '=')
                return false;
            ++position;
            skipSpaces();
            if (!attributeValue())
                return false;
        }
    }

    // The closing name must match the open name byte for byte; white space may come before '>'.
    bool endTag(const NameRef& open) noexcept
    {
        position += 2; // "</"
        NameRef closing;
        if (!name(closing) || closing.size != open.size
            || std::memcmp(text + closing.start, text + open.start, open.size) != 0)
            return false;
        skipSpaces();
        if (peek() != '>')
            return false;
        ++position;
        return true;
    }

    // One element with everything inside it; the text is at its "<".
    bool elementTree() noexcept
    {
        // The loop runs at least once, starting at the root's '<', and stops as soon as the root
        // is closed. A lone "<a/>" is done after one pass.
        int depth = 0;
        do
        {
            if (startsWith("</"))
            {
                // A closing tag with nothing open, such as a root that begins with "</", is
                // refused.
                if (depth == 0 || !endTag(names[depth - 1]))
                    return false;
                --depth;
            }
            else if (startsWith("<"))
            {
                ++position;
                NameRef element;
                // '?' and '!' are not name starts, so comments, CDATA and processing instructions
                // inside the tree are refused here.
                if (!name(element))
                    return false; // also "<?", "<!" and a gap before the name
                bool ok = false;
                const bool empty = startTagEnd(ok);
                if (!ok)
                    return false;
                if (!empty)
                {
                    // With a limit of 16, sixteen nested open elements pass and a seventeenth is
                    // refused.
                    if (depth >= maxDepth)
                        return false;
                    names[depth++] = element;
                    // Self-closed elements never add depth, so a lone "<a/>" reports 0.
                    deepest = std::max(deepest, depth);
                }
            }
            else if (peek() == '&')
            {
                if (!reference())
                    return false;
            }
            else
            {
                // Ordinary text passes byte by byte, including '>' and the bytes of non-ASCII
                // UTF-8.
                if (atEnd() || isRawControl(peek()))
                    return false;
                ++position;
            }
        } while (depth > 0);
        return true;
    }

    const char* text;
    std::size_t length;
    int maxDepth;
    std::size_t position = 0;
    int deepest = 0;
    NameRef names[stackCapacity];
};
} // namespace

int StateMarkupScreen::elementDepth(const char* text, std::size_t length, int maxDepth) noexcept
{
    // A limit of 0 is allowed but refuses any element that is opened rather than self-closed.
    if (text == nullptr || maxDepth < 0)
        return -1;
    return Recogniser(text, length, maxDepth).run();
}
