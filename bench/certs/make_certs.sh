#!/usr/bin/env bash
# Makes the OpenSSL-made certificates of the certificate decode benchmark
# (bench/compare_certs.py) with the openssl command; run once, the results are
# committed so that every run measures the same octets.
#   ca-rsa2048.der, ca-rsa4096.der   authorities (basic constraints, key usage,
#                                    name constraints, policies, key identifiers)
#   leaf-rsa2048.der, leaf-rsa4096.der  end entities with many extensions
#   leaf-rsa2048-san.der             an end entity with a long alternative-name list
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > ext.cnf <<'CNF'
[ca]
basicConstraints = critical, CA:TRUE, pathlen:1
keyUsage = critical, keyCertSign, cRLSign, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
nameConstraints = critical, permitted;DNS:.example.com, permitted;email:.example.com, excluded;IP:10.0.0.0/255.0.0.0
certificatePolicies = 2.5.29.32.0
crlDistributionPoints = URI:http://crl.example.com/root.crl
authorityInfoAccess = caIssuers;URI:http://pki.example.com/root.cer

[leaf]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment
extendedKeyUsage = clientAuth, emailProtection, codeSigning, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid, issuer:always
subjectAltName = DNS:www.example.com, DNS:mail.example.com, email:user@example.com, URI:https://www.example.com/user, IP:192.0.2.7, dirName:alt_dn
certificatePolicies = @policy
crlDistributionPoints = URI:http://crl.example.com/ca.crl, URI:ldap://ldap.example.com/cn=ca%2Co=example%2Cc=KR?certificateRevocationList
authorityInfoAccess = OCSP;URI:http://ocsp.example.com, caIssuers;URI:http://pki.example.com/ca.cer
1.2.3.4.5.6.7 = ASN1:UTF8String:a private extension

[leaf_san]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = @many_names

[policy]
policyIdentifier = 1.2.410.200004.5.2.1.2
CPS.1 = "http://www.example.com/cps.html"
userNotice.1 = @notice

[notice]
explicitText = "UTF8:this certificate is for benchmarks only"
organization = "Example"
noticeNumbers = 1, 2, 3

[alt_dn]
C = KR
O = Example
CN = alternative name
CNF
{
  echo "[many_names]"
  for i in $(seq 1 40); do echo "DNS.$i = host$i.example.com"; done
  for i in $(seq 1 8); do echo "email.$i = user$i@example.com"; done
} >> ext.cnf

openssl genrsa -out ca2048.key 2048 2>/dev/null
openssl genrsa -out ca4096.key 4096 2>/dev/null
openssl genrsa -out leaf2048.key 2048 2>/dev/null
openssl genrsa -out leaf4096.key 4096 2>/dev/null

openssl req -new -x509 -key ca4096.key -sha256 -days 7300 -set_serial 0x1001 \
  -subj "/C=KR/O=Example/OU=Benchmarks/CN=Example Root 4096" \
  -config ext.cnf -extensions ca -outform DER -out ca-rsa4096.der
openssl req -new -x509 -key ca2048.key -sha256 -days 7300 -set_serial 0x1002 \
  -subj "/C=KR/O=Example/OU=Benchmarks/CN=Example Root 2048" \
  -config ext.cnf -extensions ca -outform DER -out ca-rsa2048.der

leaf() {  # <key> <ca cert> <ca key> <serial> <section> <subject> <out>
  openssl req -new -key "$1" -subj "$6" -out leaf.csr
  openssl x509 -req -in leaf.csr -CA "$2" -CAform DER -CAkey "$3" -set_serial "$4" -days 1825 -sha256 \
    -extfile ext.cnf -extensions "$5" -outform DER -out "$7"
}
leaf leaf2048.key ca-rsa4096.der ca4096.key 0x7A01 leaf \
  "/C=KR/O=Example/OU=personal/OU=Bank/CN=Hong Gildong()0012345678901234" leaf-rsa2048.der
leaf leaf4096.key ca-rsa2048.der ca2048.key 0x7A02 leaf \
  "/C=KR/ST=Seoul/L=Jongno/O=Example/OU=personal/OU=Bank/CN=Kim Cheolsu()0098765432109876/emailAddress=user@example.com" \
  leaf-rsa4096.der
leaf leaf2048.key ca-rsa2048.der ca2048.key 0x7A03 leaf_san \
  "/C=KR/O=Example/CN=many names" leaf-rsa2048-san.der

cp ca-rsa2048.der ca-rsa4096.der leaf-rsa2048.der leaf-rsa4096.der leaf-rsa2048-san.der "$here"/
