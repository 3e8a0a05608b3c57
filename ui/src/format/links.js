// Bare web addresses in already escaped HTML become links. Only http and https
// addresses qualify; trailing punctuation and quotes stay text after the link.
const CANDIDATE = /https?:\/\/[^\s<]+/g;
const TRAILING = /(?:&quot;|&#39;|&gt;|&lt;|[.,;:!?)\]])+$/;
const MIN_LINK_LENGTH = 9;

export function linkify(html) {
  return html.replace(CANDIDATE, (candidate) => {
    const tail = candidate.match(TRAILING)?.[0] ?? '';
    const address = candidate.slice(0, candidate.length - tail.length);
    if (address.length < MIN_LINK_LENGTH) return candidate;
    return `<a class="chat-link" href="${address}" target="_blank" rel="noopener noreferrer">${address}</a>${tail}`;
  });
}
