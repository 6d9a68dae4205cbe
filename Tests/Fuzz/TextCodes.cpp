// Feeds arbitrary bytes to the text-code decoders, converters, file-name codec and name-code
// detector; a conversion split in two chunks must give the same bytes as in one.
#include "Text/FileNameCodec.h"
#include "Text/KanjiTextConverter.h"
#include "Text/NameCodeDetector.h"

#include <cstdlib>
#include <span>

using namespace qarvo;

namespace {

// The converter is passed by value, so each call starts from the same fresh state and nothing held
// back by one run reaches the next.
std::vector<std::uint8_t> convert(KanjiTextConverter converter, std::span<const std::uint8_t> first,
                                  std::span<const std::uint8_t> second) {
    std::vector<std::uint8_t> out = converter.convert(first);
    // A braced list is evaluated from left to right, so the second chunk is converted before
    // finish() ends the text.
    for (const auto& part : {converter.convert(second), converter.finish()})
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const KanjiCode from = KanjiCodes::allCases[data[0] % KanjiCodes::allCases.size()];
    const KanjiCode to = KanjiCodes::allCases[(data[0] / 16) % KanjiCodes::allCases.size()];
    // The second byte serves twice: its top bit is the kana flag and its low seven bits choose the
    // cut.
    const bool kana = data[1] & 0x80;
    const std::span<const std::uint8_t> text(data + 2, size - 2);
    // The "+ 1" lets the cut fall after the last byte: three bytes of text can be cut at 0 to 3.
    const std::size_t cut = text.empty() ? 0 : (data[1] & 0x7F) % (text.size() + 1);

    const KanjiTextConverter converter(from, to, kana);
    if (convert(converter, text, {}) != convert(converter, text.first(cut), text.subspan(cut))) std::abort();

    // These results are not compared; the calls only have to return.
    const std::string name = FileNameCodec::decode(text, from);
    FileNameCodec::listedName(FileNameCodec::decodeListing(text, from), from);
    FileNameCodec::encode(name, to, kana);
    NameCodeDetector::detect(text);
    return 0;
}
