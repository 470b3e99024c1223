// The vendor's side of support recovery, for the window tests: a throw-away Ed25519 key pair made
// per run (its public half handed to the application through TAVREL_VENDOR_PUBLIC_KEY) and
// authorisations signed with it the way the vendor's signing tool does. No key is written to a file.
import crypto from 'node:crypto';

// 32 bytes put in front of the payload before signing: the ASCII text padded with zero bytes.
const SIGNING_CONTEXT_TEXT = 'tavrel-orvanta/recovery-auth/v1';
const SIGNING_CONTEXT_BYTES = 32;
const AUTHORIZATION_FORMAT = 'tavrel-recovery';

export function signingContextTag() {
  const tag = Buffer.alloc(SIGNING_CONTEXT_BYTES);
  tag.write(SIGNING_CONTEXT_TEXT, 'ascii');
  return tag;
}

const SHORT_ESCAPES = { '"': '\\"', '\\': '\\\\', '\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r' };

// A JSON string with the minimal escapes; every other character is written as it is.
function canonicalString(value) {
  let out = '"';
  for (const character of value) {
    if (character in SHORT_ESCAPES) out += SHORT_ESCAPES[character];
    else if (character.charCodeAt(0) < 0x20) out += `\\u00${character.charCodeAt(0).toString(16).padStart(2, '0')}`;
    else out += character;
  }
  return `${out}"`;
}

// Members in this order, no whitespace; texts as above, numbers as decimal integers.
function canonicalObject(members) {
  return `{${members.map(([key, value]) => `${canonicalString(key)}:${value}`).join(',')}}`;
}

export function canonicalRequest(request) {
  return canonicalObject([
    ['format', canonicalString(request.format)],
    ['version', String(request.version)],
    ['product_id', canonicalString(request.product_id)],
    ['request_id', canonicalString(request.request_id)],
    ['machine_id', canonicalString(request.machine_id)],
    ['target_admin_id', canonicalString(request.target_admin_id)],
    ['nonce', canonicalString(request.nonce)],
    ['created_at', String(request.created_at)],
    ['expires_at', String(request.expires_at)],
    ['operation', canonicalString(request.operation)],
  ]);
}

export function canonicalAuthorization(authorization) {
  return canonicalObject([
    ['format', canonicalString(authorization.format)],
    ['version', String(authorization.version)],
    ['authorization_id', canonicalString(authorization.authorization_id)],
    ['request', canonicalRequest(authorization.request)],
    ['issued_at', String(authorization.issued_at)],
    ['expires_at', String(authorization.expires_at)],
  ]);
}

export function makeVendorKey() {
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  return { privateKey, publicBase64: raw.toString('base64') };
}

// {"payload":base64(payload),"signature":base64(Ed25519 over tag ‖ payload)}.
export function signPayload(key, payload) {
  const bytes = Buffer.from(payload, 'utf8');
  const signature = crypto.sign(null, Buffer.concat([signingContextTag(), bytes]), key.privateKey);
  return `{"payload":"${bytes.toString('base64')}","signature":"${signature.toString('base64')}"}`;
}

// The signed authorisation of the request document `requestFile` (the `file` answered by
// create_recovery_request), issued when the request was created and valid `validity` seconds.
export function signAuthorization(key, requestFile, { validity = 600 } = {}) {
  const request = JSON.parse(requestFile);
  if (canonicalRequest(request) !== requestFile) throw new Error('the request document is not in canonical form');
  const authorization = {
    format: AUTHORIZATION_FORMAT,
    version: 1,
    authorization_id: crypto.randomUUID(),
    request,
    issued_at: request.created_at,
    expires_at: Math.min(request.created_at + validity, request.expires_at),
  };
  return signPayload(key, canonicalAuthorization(authorization));
}
