#include "download/ExtraAuthority.h"

#include "common/LogUnit.h"
#include "platform/Environment.h"
#include "platform/Files.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

// curl calls this with the TLS context after it has loaded the system's authorities: the
// certificates of the PEM text are added to that context's store.
CURLcode AddCertificates(CURL*, void* context, void* data) {
    const auto* pem = static_cast<const std::string*>(data);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
    BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
    if (store == nullptr || bio == nullptr) {
        BIO_free(bio);
        return CURLE_SSL_CACERT_BADFILE;
    }
    int added = 0;
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        // A certificate the store holds already is no failure.
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
        ++added;
    }
    BIO_free(bio);
    ERR_clear_error();  // the end of the text reads as an error
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

std::string ReadExtraAuthority() {
    const std::string path = platform::EnvironmentValue(EXTRA_AUTHORITY_VARIABLE);
    if (path.empty()) return {};
    std::string pem;
    if (!platform::ReadWholeFile(path, pem, EXTRA_AUTHORITY_MAX_BYTES)) {
        LOG_AUTO_DOWNLOAD_CURL.Fail(__LINE__, "%s names a file that cannot be read: %s", EXTRA_AUTHORITY_VARIABLE,
                                    path.c_str());
        return {};
    }
    return pem;
}

bool TrustExtraAuthority(CURL* curl, const std::string& pem) {
    return curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &AddCertificates) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &pem) == CURLE_OK;
}
