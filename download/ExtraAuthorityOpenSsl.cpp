// The extra authority with curl over OpenSSL: its certificates join the store of the
// transfer's TLS context, beside the system's authorities.

#include "download/ExtraAuthority.h"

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

bool TrustExtraAuthority(CURL* curl, const std::string& pem) {
    return curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &AddCertificates) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &pem) == CURLE_OK;
}
