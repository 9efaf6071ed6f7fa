/* OpenSSL's side of the benchmarks that `openssl speed` does not measure,
 * built against libcrypto for the benchmarks only.  The comparison scripts
 * run it as its own process, so that OPENSSL_ia32cap can be set for it alone.
 *
 *   openssl_peer certs <seconds> <certificate.der>...
 *     d2i_X509 + X509_free per certificate, counted and timed as
 *     cert_decode.cpp does it; prints the same line:
 *     certificates=N ns_per_cert=T allocations_per_cert=A frees_per_cert=F reallocations_per_cert=R
 *   openssl_peer keygen <bits> <count>
 *     generates <count> RSA keys (e = 65537); prints keys=N median_s=S min_s=S
 *   openssl_peer pbkdf1 <iterations> <seconds>
 *     PBKDF1 with SHA-1 as the key files' seedCBCWithSHA1 form asks for it
 *     (T = SHA-1(password || salt) hashed iterations - 1 more times, the IV
 *     from SHA-1 of T's last 4 octets), each digest through one reused
 *     EVP_MD_CTX as OpenSSL's own PBKDF1 (PKCS5_PBE_keyivgen) runs them;
 *     prints derivations=N per_s=R
 *   openssl_peer details|selfsigned|dncmp <seconds> <certificate.der>...
 *     the counterparts of cert_hostile.cpp on hostile certificates, timed
 *     and printed as it does: d2i_X509 + X509_print_ex to a null BIO +
 *     X509_free; X509_self_signed (without the signature) and X509_NAME_cmp
 *     of subject and issuer on a certificate decoded beforehand
 *   openssl_peer ctlhashes <seconds> <trust-list.der>...
 *     the trust list decoded by a template of its type, a copy of each hash
 *     put into a list of nodes, everything freed (the answer is the count)
 *   openssl_peer signedattrs <seconds> <message.der>...
 *     d2i_CMS_ContentInfo + CMS_verify (signature only, the signer's chain
 *     not checked) + CMS_ContentInfo_free (the answer is CMS_verify's)
 *   openssl_peer cmsdecode <seconds> <message.der>...
 *     d2i_CMS_ContentInfo + CMS_ContentInfo_free of large signed messages
 *     (the answer is 0, or -1 when the message does not decode)
 */
#include <openssl/asn1t.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "alloc_count.h"

typedef struct Blob {
  unsigned char *data;
  long length;
} Blob;

/* CPU time of the process, as cert_decode.cpp and `openssl speed` count. */
static double now_seconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static int read_file(const char *path, Blob *out) {
  FILE *f = fopen(path, "rb");
  long n;
  if (f == NULL) return 0;
  if (fseek(f, 0, SEEK_END) != 0 || (n = ftell(f)) <= 0 || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return 0;
  }
  out->data = malloc((size_t)n);
  out->length = n;
  if (out->data == NULL || fread(out->data, 1, (size_t)n, f) != (size_t)n) {
    fclose(f);
    return 0;
  }
  fclose(f);
  return 1;
}

/* 0 when the whole blob is one certificate. */
static int decode_and_free(const Blob *der) {
  const unsigned char *p = der->data;
  X509 *x = d2i_X509(NULL, &p, der->length);
  int rc = (x == NULL || p != der->data + der->length) ? 1 : 0;
  X509_free(x);
  return rc;
}

static int run_certs(double seconds, int count, char **paths) {
  Blob *blobs = calloc((size_t)count, sizeof(Blob));
  int status = 0, i;
  AllocCounts counts;
  double start, elapsed;
  unsigned long long decoded = 0;
  if (blobs == NULL) return 1;
  for (i = 0; i < count; ++i) {
    if (!read_file(paths[i], &blobs[i])) {
      fprintf(stderr, "openssl_peer: cannot read %s\n", paths[i]);
      return 1;
    }
    if (decode_and_free(&blobs[i]) != 0) {
      fprintf(stderr, "openssl_peer: d2i_X509 refuses %s\n", paths[i]);
      return 1;
    }
  }
  alloc_count_start();
  for (i = 0; i < count; ++i) status |= decode_and_free(&blobs[i]);
  counts = alloc_count_stop();

  start = now_seconds();
  do {
    for (i = 0; i < count; ++i) status |= decode_and_free(&blobs[i]);
    decoded += (unsigned long long)count;
    elapsed = now_seconds() - start;
  } while (elapsed < seconds);
  for (i = 0; i < count; ++i) free(blobs[i].data);
  free(blobs);
  if (status != 0) return 1;
  printf("certificates=%d ns_per_cert=%.1f allocations_per_cert=%.2f frees_per_cert=%.2f "
         "reallocations_per_cert=%.2f\n",
         count, elapsed * 1e9 / (double)decoded, (double)counts.allocations / count,
         (double)counts.frees / count, (double)counts.reallocations / count);
  return 0;
}

static int by_value(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static int run_keygen(int bits, int count) {
  double *times = calloc((size_t)count, sizeof(double));
  int i;
  if (times == NULL) return 1;
  for (i = 0; i < count; ++i) {
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(NULL, "RSA", NULL);
    EVP_PKEY *key = NULL;
    double t0 = now_seconds();
    if (ctx == NULL || EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) <= 0 ||
        EVP_PKEY_generate(ctx, &key) <= 0) {
      fprintf(stderr, "openssl_peer: key generation failed\n");
      return 1;
    }
    times[i] = now_seconds() - t0;
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
  }
  qsort(times, (size_t)count, sizeof(double), by_value);
  printf("keys=%d median_s=%.6f min_s=%.6f\n", count, times[count / 2], times[0]);
  free(times);
  return 0;
}

static int run_pbkdf1(long iterations, double seconds) {
  static const unsigned char password[] = "password", salt[8] = {'s', 'a', 'l', 't', 's', 'a', 'l', 't'};
  EVP_MD *md = EVP_MD_fetch(NULL, "SHA1", NULL);
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  unsigned char t[EVP_MAX_MD_SIZE], iv[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  unsigned long long done = 0;
  double start, elapsed;
  long i;
  int ok = md != NULL && ctx != NULL;
  start = now_seconds();
  do {
    ok = ok && EVP_DigestInit_ex(ctx, md, NULL) && EVP_DigestUpdate(ctx, password, sizeof password - 1) &&
         EVP_DigestUpdate(ctx, salt, sizeof salt) && EVP_DigestFinal_ex(ctx, t, &n);
    for (i = 1; ok && i < iterations; ++i)
      ok = EVP_DigestInit_ex(ctx, md, NULL) && EVP_DigestUpdate(ctx, t, n) && EVP_DigestFinal_ex(ctx, t, &n);
    ok = ok && EVP_DigestInit_ex(ctx, md, NULL) && EVP_DigestUpdate(ctx, t + 16, 4) &&
         EVP_DigestFinal_ex(ctx, iv, &n);
    ++done;
    elapsed = now_seconds() - start;
  } while (ok && elapsed < seconds);
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
  if (!ok) {
    fprintf(stderr, "openssl_peer: SHA-1 failed\n");
    return 1;
  }
  printf("derivations=%llu per_s=%.3f\n", done, elapsed > 0 ? (double)done / elapsed : 0.0);
  return 0;
}

/* The trust list's type: the stacks are held as plain stacks, as the
 * templates only need their place in the record. */
typedef struct TrustedSubject {
  ASN1_OCTET_STRING *hash;
  OPENSSL_STACK *attributes;
} TrustedSubject;

ASN1_SEQUENCE(TrustedSubject) = {
    ASN1_SIMPLE(TrustedSubject, hash, ASN1_OCTET_STRING),
    ASN1_SEQUENCE_OF_OPT(TrustedSubject, attributes, ASN1_ANY),
} ASN1_SEQUENCE_END(TrustedSubject)

typedef struct TrustList {
  ASN1_INTEGER *version;
  OPENSSL_STACK *usage;
  ASN1_OCTET_STRING *identifier;
  ASN1_INTEGER *sequence;
  ASN1_TIME *this_update;
  ASN1_TIME *next_update;
  X509_ALGOR *algorithm;
  OPENSSL_STACK *subjects;
  OPENSSL_STACK *extensions;
} TrustList;

ASN1_SEQUENCE(TrustList) = {
    ASN1_OPT(TrustList, version, ASN1_INTEGER),
    ASN1_SEQUENCE_OF(TrustList, usage, ASN1_OBJECT),
    ASN1_OPT(TrustList, identifier, ASN1_OCTET_STRING),
    ASN1_SIMPLE(TrustList, sequence, ASN1_INTEGER),
    ASN1_SIMPLE(TrustList, this_update, ASN1_TIME),
    ASN1_SIMPLE(TrustList, next_update, ASN1_TIME),
    ASN1_SIMPLE(TrustList, algorithm, X509_ALGOR),
    ASN1_SEQUENCE_OF(TrustList, subjects, TrustedSubject),
    ASN1_SEQUENCE_OF_OPT(TrustList, extensions, X509_EXTENSION),
} ASN1_SEQUENCE_END(TrustList)

typedef struct HashNode {
  struct HashNode *next;
  unsigned char *value;
  int length;
} HashNode;

/* The hashes of a trust list copied into a list of nodes: their count, or
 * -1 when the list does not decode. */
static long trust_list_hashes(const Blob *der) {
  const unsigned char *p = der->data;
  TrustList *list = (TrustList *)ASN1_item_d2i(NULL, &p, der->length, ASN1_ITEM_rptr(TrustList));
  HashNode *head = NULL, **tail = &head;
  long count = 0;
  int i, n;
  if (list == NULL) return -1;
  n = OPENSSL_sk_num(list->subjects);
  for (i = 0; i < n; ++i) {
    const TrustedSubject *s = OPENSSL_sk_value(list->subjects, i);
    HashNode *node = calloc(1, sizeof *node);
    if (node == NULL) break;
    node->length = ASN1_STRING_length(s->hash);
    node->value = node->length > 0 ? malloc((size_t)node->length) : NULL;
    if (node->value != NULL) memcpy(node->value, ASN1_STRING_get0_data(s->hash), (size_t)node->length);
    *tail = node;
    tail = &node->next;
    ++count;
  }
  while (head != NULL) {
    HashNode *next = head->next;
    free(head->value);
    free(head);
    head = next;
  }
  ASN1_item_free((ASN1_VALUE *)list, ASN1_ITEM_rptr(TrustList));
  return count;
}

/* A signed message read and its signatures checked: CMS_verify's answer,
 * or -1 when it does not decode. */
static long signed_message(const Blob *der) {
  const unsigned char *p = der->data;
  CMS_ContentInfo *cms = d2i_CMS_ContentInfo(NULL, &p, der->length);
  long answer = cms == NULL ? -1 : CMS_verify(cms, NULL, NULL, NULL, NULL, CMS_NO_SIGNER_CERT_VERIFY);
  CMS_ContentInfo_free(cms);
  ERR_clear_error();
  return answer;
}

/* A large message read whole and released: 0, or -1 when it does not
 * decode. */
static long message_decoded(const Blob *der) {
  const unsigned char *p = der->data;
  CMS_ContentInfo *cms = d2i_CMS_ContentInfo(NULL, &p, der->length);
  long answer = cms == NULL ? -1 : 0;
  CMS_ContentInfo_free(cms);
  ERR_clear_error();
  return answer;
}

/* Whether a mode works on a certificate decoded beforehand. */
static int on_certificates(const char *mode) {
  return strcmp(mode, "ctlhashes") != 0 && strcmp(mode, "signedattrs") != 0 && strcmp(mode, "cmsdecode") != 0;
}

/* One call of a hostile-input mode; its answer. */
static long hostile_call(const char *mode, const Blob *der, X509 *decoded, BIO *sink) {
  if (strcmp(mode, "ctlhashes") == 0) return trust_list_hashes(der);
  if (strcmp(mode, "signedattrs") == 0) return signed_message(der);
  if (strcmp(mode, "cmsdecode") == 0) return message_decoded(der);
  if (strcmp(mode, "details") == 0) {
    const unsigned char *p = der->data;
    X509 *x = d2i_X509(NULL, &p, der->length);
    long answer = x == NULL ? -1 : X509_print_ex(sink, x, XN_FLAG_ONELINE, 0);
    X509_free(x);
    return answer;
  }
  if (strcmp(mode, "selfsigned") == 0) return X509_self_signed(decoded, 0);
  return X509_NAME_cmp(X509_get_subject_name(decoded), X509_get_issuer_name(decoded)) == 0 ? 0 : -1;
}

static int run_hostile(const char *mode, double seconds, int count, char **paths) {
  BIO *sink = BIO_new(BIO_s_null());
  double worst = 0;
  int worst_file = 0, i;
  for (i = 0; i < count; ++i) {
    Blob der;
    const unsigned char *p;
    X509 *decoded = NULL;
    long answer, calls = 0;
    double start, elapsed, ms;
    if (!read_file(paths[i], &der)) {
      fprintf(stderr, "openssl_peer: cannot read %s\n", paths[i]);
      return 1;
    }
    p = der.data;
    decoded = on_certificates(mode) ? d2i_X509(NULL, &p, der.length) : NULL;
    if (decoded == NULL && on_certificates(mode)) {
      fprintf(stderr, "openssl_peer: d2i_X509 refuses %s\n", paths[i]);
      return 1;
    }
    answer = hostile_call(mode, &der, decoded, sink);
    start = now_seconds();
    do {
      if (hostile_call(mode, &der, decoded, sink) != answer) {
        fprintf(stderr, "openssl_peer: the answer for %s changed between calls\n", paths[i]);
        return 1;
      }
      ++calls;
      elapsed = now_seconds() - start;
    } while (elapsed < seconds);
    ms = elapsed * 1e3 / (double)calls;
    printf("file=%d ms_per_call=%.4f answer=%ld\n", i, ms, answer);
    if (ms > worst) {
      worst = ms;
      worst_file = i;
    }
    X509_free(decoded);
    free(der.data);
  }
  BIO_free(sink);
  printf("files=%d worst_ms=%.4f worst_file=%d\n", count, worst, worst_file);
  return 0;
}

int main(int argc, char **argv) {
  if (argc >= 4 && strcmp(argv[1], "certs") == 0) return run_certs(atof(argv[2]), argc - 3, argv + 3);
  if (argc == 4 && strcmp(argv[1], "keygen") == 0 && atoi(argv[2]) >= 512 && atoi(argv[3]) >= 1)
    return run_keygen(atoi(argv[2]), atoi(argv[3]));
  if (argc == 4 && strcmp(argv[1], "pbkdf1") == 0 && atol(argv[2]) >= 1) return run_pbkdf1(atol(argv[2]), atof(argv[3]));
  if (argc >= 4 && (strcmp(argv[1], "details") == 0 || strcmp(argv[1], "selfsigned") == 0 ||
                    strcmp(argv[1], "dncmp") == 0 || !on_certificates(argv[1])))
    return run_hostile(argv[1], atof(argv[2]), argc - 3, argv + 3);
  fprintf(stderr, "usage: %s certs <seconds> <certificate.der>... | keygen <bits> <count> | "
          "pbkdf1 <iterations> <seconds> | details|selfsigned|dncmp|ctlhashes|signedattrs|cmsdecode <seconds> <file.der>...\n", argv[0]);
  return 2;
}
