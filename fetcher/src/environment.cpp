#include "environment.h"

#include <array>
#include <cstdlib>
#include <string>

namespace mervane {

namespace {

constexpr std::array<std::string_view, 17> ignored{
    "SSLKEYLOGFILE",  // libcurl appends every TLS session's secrets to this file
    "OPENSSL_CONF",   // a configuration that can load providers and engines, change ciphers
    "OPENSSL_CONF_INCLUDE",
    "OPENSSL_MODULES",  // where providers are loaded from
    "OPENSSL_ENGINES",  // where engines are loaded from
    "OPENSSL_ia32cap",  // CPU features the crypto code may use
    "OPENSSL_TRACE",    // trace output of a tracing build
    "SSL_CERT_FILE",    // OpenSSL's default trust store, file and folder
    "SSL_CERT_DIR",         "CTLOG_FILE",
    "CURL_SSL_BACKEND",  // which TLS library libcurl uses
    "CURL_CA_BUNDLE",
    "KRB5_CONFIG",  // Kerberos configuration and its trace log
    "KRB5_KTNAME",          "KRB5_TRACE", "KRB5CCNAME", "GSS_MECH_CONFIG",
};

}  // namespace

std::span<const std::string_view> ignoredVariables() {
    return ignored;
}

void dropIgnoredVariables() {
    for (const std::string_view name : ignored) ::unsetenv(std::string(name).c_str());
}

}  // namespace mervane
