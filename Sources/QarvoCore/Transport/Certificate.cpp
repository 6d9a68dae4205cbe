/*
 * Turns DER bytes into text through OpenSSL. Each name or date getter decodes the bytes anew and
 * prints one field into a memory BIO, giving an empty string when decoding or printing fails. The
 * fingerprint skips decoding and hashes the raw bytes.
 */
#include "Transport/Certificate.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace qarvo {
namespace {

using X509Pointer = std::unique_ptr<X509, decltype(&X509_free)>;
using BIOPointer = std::unique_ptr<BIO, decltype(&BIO_free)>;

X509Pointer parse(const std::vector<std::uint8_t>& der) {
    // d2i_X509 moves the pointer it is given, so it gets a copy.
    const unsigned char* p = der.data();
    return X509Pointer(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
}

template <typename Print> std::string printed(Print print) {
    BIOPointer bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || !print(bio.get())) return {};
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    // The buffer belongs to the BIO and has no closing zero, so it is copied by length before the
    // BIO is freed.
    return std::string(data, static_cast<size_t>(size));
}

std::string nameText(const X509_NAME* name) {
    return printed([&](BIO* bio) {
        // Without the MSB escape a non-ASCII letter stays UTF-8; with it, é would read \C3\A9.
        return X509_NAME_print_ex(bio, name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB) >= 0;
    });
}

} // namespace

std::string Certificate::subject() const {
    auto x = parse(der_);
    return x ? nameText(X509_get_subject_name(x.get())) : std::string();
}

std::string Certificate::issuer() const {
    auto x = parse(der_);
    return x ? nameText(X509_get_issuer_name(x.get())) : std::string();
}

std::string Certificate::notBefore() const {
    auto x = parse(der_);
    if (!x) return {};
    return printed([&](BIO* bio) { return ASN1_TIME_print(bio, X509_get0_notBefore(x.get())) == 1; });
}

std::string Certificate::notAfter() const {
    auto x = parse(der_);
    if (!x) return {};
    return printed([&](BIO* bio) { return ASN1_TIME_print(bio, X509_get0_notAfter(x.get())) == 1; });
}

std::string Certificate::sha256Hex() const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(der_.data(), der_.size(), digest, &size, EVP_sha256(), nullptr);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: 0xAF gives "af", and 32 digest bytes make 64 digits.
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

} // namespace qarvo
