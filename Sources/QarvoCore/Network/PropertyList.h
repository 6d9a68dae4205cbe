#pragma once
// A property-list value (strings, integers, dictionaries that keep their key order, arrays) and its
// XML form, version 1.0, as configuration profiles are written.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qarvo {

class PropertyList {
public:
    using Dictionary = std::vector<std::pair<std::string, PropertyList>>;
    using Array = std::vector<PropertyList>;

    PropertyList(std::string text) : value_(std::move(text)) {}
    PropertyList(const char* text) : value_(std::string(text)) {}
    PropertyList(std::int64_t number) : value_(number) {}
    PropertyList(int number) : value_(static_cast<std::int64_t>(number)) {}
    PropertyList(Dictionary dictionary) : value_(std::move(dictionary)) {}
    PropertyList(Array array) : value_(std::move(array)) {}

    // The whole document: XML declaration, DOCTYPE and the plist element around this value.
    std::string xml() const;

private:
    void write(std::string& out, int depth) const;
    static void writeEscaped(std::string& out, const std::string& text);

    std::variant<std::string, std::int64_t, Dictionary, Array> value_;
};

} // namespace qarvo
