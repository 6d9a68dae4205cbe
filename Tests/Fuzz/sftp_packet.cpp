// Feeds arbitrary bytes to the SFTP reply parsers: the first byte is taken as the reply type, the
// rest as the payload after the id. Every outcome but a clean value or a typed error is a fault.
#include "SSH/SFTPAttrs.h"
#include "SSH/SFTPReader.h"
#include "SSH/SFTPSession.h"

#include <cstddef>
#include <cstdint>

using namespace qarvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    SFTPSession::Reply reply;
    reply.type = data[0];
    reply.body.assign(data, data + size);
    reply.payloadAt = 1;
    const auto payload = reply.payload();
    try {
        SFTPSession::parseStatus(payload);
    } catch (const FTPError&) {
    }
    try {
        SFTPSession::checkStatus(reply);
    } catch (const std::exception&) {
    }
    try {
        SFTPSession::parseHandle(reply);
    } catch (const std::exception&) {
    }
    try {
        std::vector<SFTPSession::Entry> entries;
        SFTPSession::parseNames(payload, entries);
    } catch (const FTPError&) {
    }
    try {
        SFTPSession::parseData(payload);
    } catch (const FTPError&) {
    }
    try {
        SFTPReader reader(payload);
        while (reader.remaining() > 0)
            SFTPAttrs::decode(reader);
    } catch (const FTPError&) {
    }
    return 0;
}
