// A short live HLS stream (H.264 video, AAC audio) made with ffmpeg at test time,
// and a route that serves it under a stream host's /hls/ path.
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { tmpdir } from 'node:os';
import { join, basename } from 'node:path';

export async function makeHlsStream(seconds = 12) {
  const dir = await mkdtemp(join(tmpdir(), 'velmo-hls-'));
  await promisify(execFile)('ffmpeg', [
    '-loglevel',
    'error',
    '-f',
    'lavfi',
    '-i',
    `testsrc=size=320x180:rate=25:duration=${seconds}`,
    '-f',
    'lavfi',
    '-i',
    `sine=frequency=440:duration=${seconds}`,
    '-c:v',
    'libx264',
    '-preset',
    'ultrafast',
    '-g',
    '50',
    '-pix_fmt',
    'yuv420p',
    '-c:a',
    'aac',
    '-shortest',
    '-f',
    'hls',
    '-hls_time',
    '2',
    '-hls_list_size',
    '0',
    '-hls_segment_filename',
    join(dir, 'seg%03d.ts'),
    join(dir, 'stream.m3u8'),
  ]);
  // Without its end mark the playlist is a live one, as the station's is.
  const playlist = (await readFile(join(dir, 'stream.m3u8'), 'utf8')).replace('#EXT-X-ENDLIST\n', '');
  await writeFile(join(dir, 'stream.m3u8'), playlist);
  return { dir, cleanup: () => rm(dir, { recursive: true, force: true }) };
}

// Answers every quality's playlist with the stream, and its segments; counts requests.
export function serveHls(dir) {
  const requests = [];
  const handler = async (route) => {
    const url = new URL(route.request().url());
    requests.push(url.href);
    const name = url.pathname.endsWith('.m3u8') ? 'stream.m3u8' : basename(url.pathname);
    try {
      const body = await readFile(join(dir, name));
      const contentType = name.endsWith('.m3u8') ? 'application/vnd.apple.mpegurl' : 'video/mp2t';
      await route.fulfill({ status: 200, body, contentType, headers: { 'access-control-allow-origin': '*' } });
    } catch {
      await route.fulfill({ status: 404, body: '' });
    }
  };
  return { handler, requests };
}
