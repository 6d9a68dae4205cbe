/*
 * Turns a value tree into text by appending to one string that is handed down through the
 * recursion. xml() puts the fixed header and the closing tag around a single write() of the root
 * at depth 0. write() calls itself for children one level deeper, and sends strings and keys
 * through writeEscaped() on the way out.
 */
#include "Network/PropertyList.h"

namespace qarvo {

std::string PropertyList::xml() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    write(out, 0);
    out += "</plist>\n";
    return out;
}

// Goes over the source text once, so the & of an entity it has just added is not escaped again.
// Quotes pass unchanged, since text is placed between tags and not in attributes.
void PropertyList::writeEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
}

void PropertyList::write(std::string& out, int depth) const {
    const std::string indent(static_cast<std::size_t>(depth), '\t');
    if (const auto* text = std::get_if<std::string>(&value_)) {
        out += indent + "<string>";
        writeEscaped(out, *text);
        out += "</string>\n";
    } else if (const auto* number = std::get_if<std::int64_t>(&value_)) {
        out += indent + "<integer>" + std::to_string(*number) + "</integer>\n";
    } else if (const auto* dictionary = std::get_if<Dictionary>(&value_)) {
        out += indent + "<dict>\n";
        for (const auto& [key, value] : *dictionary) {
            out += indent + "\t<key>";
            writeEscaped(out, key);
            out += "</key>\n";
            value.write(out, depth + 1);
        }
        out += indent + "</dict>\n";
    } else {
        out += indent + "<array>\n";
        for (const auto& value : std::get<Array>(value_))
            value.write(out, depth + 1);
        out += indent + "</array>\n";
    }
}

} // namespace qarvo
