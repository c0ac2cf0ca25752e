// TLS over a connected transport with OpenSSL: chain and host name checked
// against the system store unless the stream's settings say otherwise.
#include "Transport.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <map>
#include <memory>
#include <mutex>

namespace http {

namespace {

// Guards both the context map and gAdditionalCaFile.
std::mutex gContextLock;
std::string gAdditionalCaFile;

std::string opensslErrors() {
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty()) text += "; ";
        text += buf;
    }
    return text;
}

// One context per distinct trust setting, made on first use and kept.
SSL_CTX* contextFor(const TlsSettings& settings) {
    struct Free {
        void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
    };
    // Keyed by (validates chain, CA file); contexts live until the program exits and are shared by
    // every session made from them.
    static std::map<std::pair<bool, std::string>, std::unique_ptr<SSL_CTX, Free>> contexts;
    std::lock_guard lock(gContextLock);
    // A stream's own CA file takes precedence over the process-wide one; the process-wide file is
    // read under the lock, so a change made later gives a new key and a new context.
    std::string caFile = settings.extraCaFile.empty() ? gAdditionalCaFile : settings.extraCaFile;
    auto key = std::make_pair(settings.validatesCertificateChain, caFile);
    if (auto it = contexts.find(key); it != contexts.end()) return it->second.get();
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Partial writes let SSL_write_ex report fewer bytes than offered. A moving buffer lets a
    // write retried after WantWrite pass a different pointer to the same data.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (settings.validatesCertificateChain) {
        // With peer checking on, a chain that fails verification aborts SSL_connect.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        // The system store is loaded first and the extra CA file is added to it.
        SSL_CTX_set_default_verify_paths(ctx);
        if (!caFile.empty()) SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr);
    } else {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    }
    contexts.emplace(key, std::unique_ptr<SSL_CTX, Free>(ctx));
    return ctx;
}

class TlsTransport final : public Transport {
public:
    // The base keeps the fd that inner has when it is wrapped.
    TlsTransport(std::unique_ptr<Transport> inner, SSL* ssl) : Transport(inner->fd()), inner_(std::move(inner)), ssl_(ssl) {}
    ~TlsTransport() override {
        // The socket goes with inner_; a close notify is a courtesy only.
        if (handshakeDone_) SSL_shutdown(ssl_);
        SSL_free(ssl_);
    }

    Io handshake(StreamError& error) override {
        if (handshakeDone_) return Io::Done;
        Io tcp = inner_->handshake(error);
        if (tcp != Io::Done) return tcp;
        // The fd is attached only after the TCP connect is done, because the TCP handshake can
        // replace its socket while it tries other addresses.
        if (!fdAttached_) {
            SSL_set_fd(ssl_, inner_->fd());
            fdAttached_ = true;
        }
        // The OpenSSL error queue is cleared before each call, so SSL_get_error and opensslErrors
        // see only this call's errors.
        ERR_clear_error();
        int rc = SSL_connect(ssl_);
        if (rc == 1) {
            handshakeDone_ = true;
            return Io::Done;
        }
        int err = SSL_get_error(ssl_, rc);
        if (err == SSL_ERROR_WANT_READ) return Io::WantRead;
        if (err == SSL_ERROR_WANT_WRITE) return Io::WantWrite;
        // A failed verification is reported as a certificate rejection; any other failure is
        // reported with the queued OpenSSL errors.
        long verify = SSL_get_verify_result(ssl_);
        if (verify != X509_V_OK) {
            error = {ErrorDomain::OSStatus, tls::kCertificateChainInvalid,
                     std::string("certificate rejected: ") + X509_verify_cert_error_string(verify)};
        } else {
            std::string detail = opensslErrors();
            error = {ErrorDomain::OSStatus, tls::kClosedAbort, "TLS handshake failed" + (detail.empty() ? "" : ": " + detail)};
        }
        return Io::Failed;
    }

    Io read(char* buffer, size_t length, size_t& got, StreamError& error) override {
        got = 0;
        ERR_clear_error();
        // SSL_read_ex returns 1 with got set on success and 0 otherwise, so failure receives 0.
        int rc = SSL_read_ex(ssl_, buffer, length, &got) ? 1 : 0;
        if (rc == 1) return Io::Done;
        return failure(rc, error, "read");
    }

    Io write(const char* buffer, size_t length, size_t& put, StreamError& error) override {
        put = 0;
        ERR_clear_error();
        int rc = SSL_write_ex(ssl_, buffer, length, &put) ? 1 : 0;
        if (rc == 1) return Io::Done;
        return failure(rc, error, "write");
    }

private:
    // Turns a failed read or write into the Io that tells the stream what to wait for, or an
    // error.
    Io failure(int rc, StreamError& error, const char* what) {
        int err = SSL_get_error(ssl_, rc);
        switch (err) {
        case SSL_ERROR_WANT_READ: return Io::WantRead;
        case SSL_ERROR_WANT_WRITE: return Io::WantWrite;
        case SSL_ERROR_ZERO_RETURN: return Io::Closed;
        case SSL_ERROR_SYSCALL:
            // SSL_ERROR_SYSCALL with errno set is a socket error; with errno zero it is an end of
            // input without a close notify.
            if (errno != 0) {
                error = posixError(errno, what);
                return Io::Failed;
            }
            return Io::Closed;   // the peer went away without a close notify
        default: {
            std::string detail = opensslErrors();
            // A peer that closes without close notify shows up as an "unexpected eof".
            if (detail.find("unexpected eof") != std::string::npos) return Io::Closed;
            error = {ErrorDomain::OSStatus, tls::kProtocolError, std::string("TLS ") + what + " failed: " + detail};
            return Io::Failed;
        }
        }
    }

    std::unique_ptr<Transport> inner_;
    SSL* ssl_;
    bool fdAttached_ = false;
    bool handshakeDone_ = false;
};

}  // namespace

// Only contexts made after this call use the new file; contexts already made keep the file they
// were made with.
void setAdditionalTrustedCaFile(const std::string& pemPath) {
    std::lock_guard lock(gContextLock);
    gAdditionalCaFile = pemPath;
}

std::unique_ptr<Transport> Transport::wrapTls(std::unique_ptr<Transport> inner, const std::string& serverName,
                                              const TlsSettings& settings, StreamError& error) {
    SSL_CTX* ctx = contextFor(settings);
    // On any failure here, the caller gets null and an error with the queued OpenSSL text.
    SSL* ssl = ctx ? SSL_new(ctx) : nullptr;
    if (!ssl) {
        error = {ErrorDomain::OSStatus, tls::kProtocolError, "cannot make a TLS session: " + opensslErrors()};
        return nullptr;
    }
    // The server name is always sent for SNI, whatever the trust settings.
    SSL_set_tlsext_host_name(ssl, serverName.c_str());
    if (settings.validatesCertificateChain) {
        // An address literal is checked as an address, a name as a DNS name.
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        // Setting the name as an IP address fails unless it is an address literal, and then the
        // name is checked as a host name instead.
        if (X509_VERIFY_PARAM_set1_ip_asc(param, serverName.c_str()) != 1) SSL_set1_host(ssl, serverName.c_str());
    }
    return std::make_unique<TlsTransport>(std::move(inner), ssl);
}

}  // namespace http
