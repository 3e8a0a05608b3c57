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
