/*
 * Builds a two-level chain with OpenSSL: a self-signed CA and a server certificate it signs, each
 * with a fresh RSA key. create makes a temporary folder and writes the CA certificate, the server
 * certificate and the server key there as PEM. It frees the OpenSSL objects before it returns, and
 * remove deletes the folder.
 */
#include "TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace testsupport {

namespace {

EVP_PKEY* newKey() { return EVP_RSA_gen(2048); }

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Passing the issuer lets extensions that refer to it be built. A value OpenSSL rejects adds
    // nothing and reports no error.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

X509* makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, bool isCa) {
    X509* cert = X509_new();
    // Version field 2 is X.509 v3, which the extensions below need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour ago to a day ahead, so a clock a little behind still accepts the
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // With no issuer, the certificate names and signs itself.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* issuerCert = issuer ? issuer : cert;
    if (isCa) {
        addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, issuerCert, NID_basic_constraints, "CA:FALSE");
        // The subject alternative names cover both the loopback address and localhost.
        addExtension(cert, issuerCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert, issuerCert, NID_ext_key_usage, "serverAuth");
    }
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

bool writeCert(const std::string& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = PEM_write_X509(f, cert) == 1;
    std::fclose(f);
    return ok;
}

bool writeKey(const std::string& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    return ok;
}

}  // namespace

TestCertificates TestCertificates::create() {
    TestCertificates result;
    std::string pattern = (std::filesystem::temp_directory_path() / "http-tls-XXXXXX").string();
    // mkdtemp fills in the X's in place; on failure every path stays empty.
    if (!mkdtemp(pattern.data())) return result;
    EVP_PKEY* caKey = newKey();
    EVP_PKEY* serverKey = newKey();
    X509* ca = makeCert(caKey, "Loopback Test CA", nullptr, nullptr, 1, true);
    X509* server = makeCert(serverKey, "127.0.0.1", ca, caKey, 2, false);
    result.folder = pattern;
    result.caCertFile = pattern + "/ca.pem";
    result.serverCertFile = pattern + "/server.pem";
    result.serverKeyFile = pattern + "/server-key.pem";
    // The short circuit stops at the first file that cannot be written.
    bool ok = writeCert(result.caCertFile, ca) && writeCert(result.serverCertFile, server) && writeKey(result.serverKeyFile, serverKey);
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(caKey);
    // A failed write gives all-empty paths, the same as a failed mkdtemp.
    if (!ok) return TestCertificates{};
    return result;
}

void TestCertificates::remove() const {
    // Does nothing when folder is empty, as it is after a failed create.
    if (!folder.empty()) std::filesystem::remove_all(folder);
}

}  // namespace testsupport
