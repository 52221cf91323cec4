#pragma once

#include <cstddef>

// Screens the XML text of a saved state before the framework's parser sees it. That parser
// is lenient and recursive: a processing instruction between elements makes it loop for
// ever, and entities and declarations open more doors. A saved state is text this plug-in
// wrote itself through the framework's XML writer, so only what that writer produces is
// let through: an optional XML header at the very start, then one element tree of
// elements, attributes, text and character references (the five predefined entities and
// numeric references to valid characters), with matching end tags. Comments, CDATA,
// processing instructions, document types, other entities and raw control characters are
// refused.
class StateMarkupScreen
{
public:
    // The deepest element nesting of an acceptable text (0 for a lone empty element), or
    // -1 when the text is refused, also when the nesting goes deeper than maxDepth.
    // Reads the text once from start to end; the text need not be terminated.
    static int elementDepth(const char* text, std::size_t length, int maxDepth) noexcept;
};
