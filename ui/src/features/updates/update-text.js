// What the update pane says about an answer of the core's update check.
export const UPDATE_CHANNEL_NAMES = Object.freeze({ stable: 'Stabil', beta: 'Beta' });

// The channel in use: beta only when chosen exactly, else stable.
export function updateChannelOf(settings) {
  return settings?.updateChannel === 'beta' ? 'beta' : 'stable';
}

export function channelLabel(channel) {
  return Object.hasOwn(UPDATE_CHANNEL_NAMES, channel) ? UPDATE_CHANNEL_NAMES[channel] : String(channel);
}

const hasLatest = (info) => typeof info?.latest === 'string' && info.latest !== '';

// {text, kind ('neutral', 'ok' or 'warning'), offer (whether it may be installed)}.
export function describeUpdate(info) {
  const name = channelLabel(info.channel);
  const { current, latest } = info;
  if (!hasLatest(info)) {
    return {
      text: `Im Kanal „${name}“ gibt es noch keine Version für dieses System. Installiert: ${current}.`,
      kind: 'neutral',
      offer: false,
    };
  }
  if (info.compare > 0) {
    return {
      text: `Neue Version ${latest} im Kanal „${name}“ verfügbar (installiert: ${current}).`,
      kind: 'ok',
      offer: true,
    };
  }
  if (info.compare < 0) {
    return {
      text: `Der Kanal „${name}“ hat nur die ältere Version ${latest} (installiert: ${current}). Eine Installation wäre ein Downgrade; neuere Funktionen gehen dabei verloren, deine Einstellungen bleiben erhalten.`,
      kind: 'warning',
      offer: true,
    };
  }
  return { text: `Du hast die aktuelle Version ${current} (Kanal „${name}“).`, kind: 'ok', offer: false };
}

export function installLabel(offer) {
  return offer.compare < 0 ? `Downgrade auf ${offer.latest} installieren` : `Version ${offer.latest} installieren`;
}

export function isDowngrade(info) {
  return hasLatest(info) && info.compare < 0;
}

export function downgradeWarning(info) {
  return `Achtung Downgrade: Im Kanal „${channelLabel(info.channel)}“ ist die neueste Version ${info.latest}, installiert ist ${info.current}. Nach dem Wechsel bietet die Update-Suche dir diese ältere Version an. Updates bekommst du dort erst wieder, wenn eine neuere Version als deine erscheint.`;
}

// The chat line of the silent check at start.
export function availableLine(info) {
  return `⬆️ VelmoChat ${info.latest} ist verfügbar (installiert: ${info.current}). Installieren unter Optionen > Über > Updates.`;
}

const SYSTEM_NAMES = { windows: 'Windows', linux: 'Linux', macos: 'macOS' };

export function systemName(os) {
  return SYSTEM_NAMES[os] ?? String(os ?? '');
}

// "Linux (x86_64)"
export function platformText(info) {
  return `${systemName(info.os)} (${info.arch})`;
}

export function versionCopyText(info) {
  return `VelmoChat Dovid ${info.version} – ${platformText(info)}`;
}
