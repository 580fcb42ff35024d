#!/bin/sh
# Makes a compact JWS with the openssl command line alone, independent of the library:
#   jwt_sign.sh <rsa|hmac> <key file or HMAC secret> <sha256|sha384|sha512> <header JSON> <payload JSON>
set -eu
b64url() { openssl base64 -A | tr '+/' '-_' | tr -d '='; }
kind=$1 key=$2 digest=$3
signing_input="$(printf '%s' "$4" | b64url).$(printf '%s' "$5" | b64url)"
if [ "$kind" = hmac ]; then
  signature=$(printf '%s' "$signing_input" | openssl dgst "-$digest" -mac HMAC -macopt "key:$key" -binary | b64url)
else
  signature=$(printf '%s' "$signing_input" | openssl dgst "-$digest" -sign "$key" | b64url)
fi
printf '%s.%s' "$signing_input" "$signature"
