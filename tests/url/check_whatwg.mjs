// Checks the URL table against Node's WHATWG URL parser: wherever our splitter names a host, a browser must
// connect to that same host (and, for http and https, use the same origin). Rows where we refuse need no check.
import { readFileSync } from 'node:fs';

function unescape(text) {
  return text.replace(/\\(t|n|r|\\|x[0-9a-fA-F]{2}|u[0-9a-fA-F]{4})/g, (_, e) => {
    if (e === 't') return '\t';
    if (e === 'n') return '\n';
    if (e === 'r') return '\r';
    if (e === '\\') return '\\';
    return String.fromCharCode(parseInt(e.slice(1), 16));
  });
}

const defaultPort = { 'http:': '80', 'https:': '443' };
let failures = 0;
let checked = 0;
for (const line of readFileSync(process.argv[2], 'utf8').split('\n')) {
  if (line === '' || line.startsWith('#')) continue;
  const [rawUrl, host, origin] = line.split('\t');
  if (host === '-' || host === '') continue;
  const url = unescape(rawUrl);
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    console.log(`FAIL ${JSON.stringify(url)}: we name host ${host}, a browser rejects the URL`);
    failures++;
    continue;
  }
  checked++;
  if (parsed.hostname !== host) {
    console.log(`FAIL ${JSON.stringify(url)}: we name host ${host}, a browser connects to ${parsed.hostname}`);
    failures++;
  }
  if (parsed.protocol in defaultPort) {
    // Our origin keeps percent escapes as written; compare the host they stand for.
    const ours = decodeURIComponent(origin).toLowerCase();
    const theirs = `${parsed.protocol}//${parsed.hostname}:${parsed.port || defaultPort[parsed.protocol]}`;
    if (ours !== theirs) {
      console.log(`FAIL ${JSON.stringify(url)}: our origin ${origin}, a browser's ${theirs}`);
      failures++;
    }
  }
}
console.log(`${checked} URLs checked against the WHATWG parser, ${failures} disagreements`);
process.exit(failures === 0 && checked > 0 ? 0 : 1);
