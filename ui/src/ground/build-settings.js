// Hosts and names the program was built for; esbuild fills VELMO_BUILD in. Outside
// a bundle (the unit tests) the public defaults stand.
/* global VELMO_BUILD */
const DEFAULTS = {
  version: '0.3.26',
  ircHost: 'irc.velmochat.de',
  communityDomain: 'velmochat.de',
  communityHost: 'www.velmochat.de',
  radioHost: 'radio.velmochat.de',
  listenerApiHost: 'radio.velmochat.de',
  streamHost: 'stream.velmochat.de',
  streamFallbackHost: 'stream2.velmochat.de',
  webPort: 443,
  siteName: 'VelmoChat.de',
  stationName: 'Velmo Radio',
};

export const BUILD = Object.freeze({
  ...DEFAULTS,
  ...(typeof VELMO_BUILD === 'object' && VELMO_BUILD ? VELMO_BUILD : {}),
});

// "https://host" on the build's web port; the port is named only when it is not
// the standard one (the loopback test build).
export function webOrigin(host, build = BUILD) {
  const port = Number(build.webPort) && Number(build.webPort) !== 443 ? `:${build.webPort}` : '';
  return `https://${host}${port}`;
}
