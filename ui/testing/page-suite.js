// One bundled page, its server and a browser shared by the tests of a file: made
// before the first test and cleaned up after the last, even when one step failed.
import { before, after } from 'node:test';
import { preparePage, startServer, launchBrowser } from './page-harness.js';

// Returns the object whose `server` and `browser` are set once the suite starts.
export function usePageSuite() {
  const suite = {};
  before(async () => {
    suite.built = await preparePage();
    suite.server = await startServer(suite.built.dir);
    suite.browser = await launchBrowser();
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.close();
    await suite.built?.cleanup();
  });
  return suite;
}
