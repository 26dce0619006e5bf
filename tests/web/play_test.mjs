// Plays the browser build in headless Chromium as a player on a phone would: opens the page,
// waits for the level, taps the play area with a finger and checks in the run trace (written to
// the page's console by index.html?trace) that the level started and the game ran on; the
// screenshots go to the output folder for a person to look at.
//
//   node play_test.mjs URL OUTPUT_DIR   (puppeteer-core from $JUNCTION_NODE_MODULES, else node's own search)
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

const modules = process.env.JUNCTION_NODE_MODULES;
const puppeteer = createRequire(modules ? path.join(modules, 'index.js') : import.meta.url)('puppeteer-core');

const [url, outDir] = process.argv.slice(2);
if (!url || !outDir) {
  console.error('usage: node play_test.mjs URL OUTPUT_DIR');
  process.exit(2);
}
fs.mkdirSync(outDir, {recursive: true});

const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}

// The run trace as the page writes it, line by line, and the page's own problems.
const trace = [];
const problems = [];
let waiters = [];
function onTraceLine(line) {
  trace.push(line);
  waiters = waiters.filter(({test, resolve}) => (test(line) ? (resolve(line), false) : true));
}
function waitForTrace(test, seconds, what) {
  const seen = trace.find(test);
  if (seen) return Promise.resolve(seen);
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), seconds * 1000);
    waiters.push({test, resolve: (line) => { clearTimeout(timer); resolve(line); }});
  }).then((line) => {
    if (!line) console.log(`  (no trace line for ${what} within ${seconds} s)`);
    return line;
  });
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'junction-chromium-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: 'new',
  userDataDir: profile,
  args: [
    '--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-default-apps', '--no-first-run', '--no-default-browser-check', '--metrics-recording-only',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--window-size=540,960',
  ],
});
let status = 0;
try {
  const page = await browser.newPage();
  // A phone held upright: touch input, 540 x 960 CSS pixels at twice the pixel density.
  await page.setViewport({width: 540, height: 960, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
  page.on('console', (message) => {
    const text = message.text();
    if (text.startsWith('{')) {
      try { onTraceLine(JSON.parse(text)); return; } catch { /* not a trace line */ }
    }
    if (message.type() === 'error' && !text.includes('favicon')) problems.push(text);
  });
  page.on('pageerror', (error) => problems.push(error.message));

  const opened = Date.now();
  await page.goto(url, {waitUntil: 'load'});
  const splash = await waitForTrace((l) => l.kind === 'scene' && l.name === 'Splash', 20, 'the splash');
  check(splash !== null, 'the page starts the game on its splash scene');
  const game = await waitForTrace((l) => l.kind === 'scene' && l.name === 'Game', 30, 'the game scene');
  check(game !== null, 'the splash hands over to the level (the Game scene)');
  // The level's first frames have been drawn once the trace has moved past the scene's frame.
  const drawn = await waitForTrace((l) => game && l.frame > game.frame + 10, 20, 'frames of the level');
  check(drawn !== null, 'the level runs frame after frame');
  console.log(`  the level was running ${((Date.now() - opened) / 1000).toFixed(1)} s after the page opened`);
  await page.screenshot({path: path.join(outDir, 'level.png')});
  const canvas = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return {width: c.width, height: c.height, cssWidth: c.clientWidth, cssHeight: c.clientHeight, ratio: devicePixelRatio};
  });
  console.log(`  canvas ${canvas.width} x ${canvas.height} pixels on ${canvas.cssWidth} x ${canvas.cssHeight} CSS pixels ` +
              `(device pixel ratio ${canvas.ratio})`);
  const rateFrom = {frame: trace[trace.length - 1].frame, at: Date.now()};

  // A first start asks for a review: "Not now" closes the prompt. Then a finger on the play area
  // starts the level, and each tap after that switches the light.
  const prompt = trace.find((l) => l.kind === 'sdk' && l.call === 'LaunchReviewFlow');
  if (prompt) {
    await page.touchscreen.tap(270, 562);
    await new Promise((resolve) => setTimeout(resolve, 800));
  }
  const before = trace.length;
  for (let i = 0; i < 6; ++i) {
    await page.touchscreen.tap(270, 700);
    await new Promise((resolve) => setTimeout(resolve, 600));
  }
  const after = trace.slice(before);
  const kinds = [...new Set(after.map((l) => l.kind + (l.name ? ':' + l.name : '')))];
  console.log(`  after the taps the trace shows: ${kinds.slice(0, 20).join(', ')}`);
  const named = (name) => after.filter((l) => l.kind === 'event' && l.name === name);
  check(after.some((l) => l.kind === 'input' && l.command === 'press'), 'the taps reach the game as presses');
  check(named('OnTapToPlay').length === 1, 'the first tap on the play area starts the level');
  check(named('OnLightChanged').length >= 2, 'the taps after it switch the light');
  const crossed = await waitForTrace((l) => l.kind === 'ui' && l.object === 'ScoreText' && /^[1-9]/.test(l.text), 10,
                                     'a car across');
  check(crossed !== null, 'a car gets across the junction (the score counts it)');
  const lastFrame = trace.length ? trace[trace.length - 1].frame : 0;
  console.log(`  about ${((lastFrame - rateFrom.frame) / ((Date.now() - rateFrom.at) / 1000)).toFixed(0)} frames a second ` +
              'while playing (from the trace; a rough figure, the benchmarks measure frame time)');
  await page.screenshot({path: path.join(outDir, 'playing.png')});
  check(lastFrame > (drawn ? drawn.frame : 0), 'the game goes on running after the taps');
  // The player switches away (another tab, the home screen): the game pauses, and plays on when back.
  const setHidden = (hidden) => page.evaluate((hidden) => {
    for (const [key, value] of [['hidden', hidden], ['visibilityState', hidden ? 'hidden' : 'visible']])
      Object.defineProperty(document, key, {value, configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const paused = trace.length;
  await setHidden(true);
  const pause = await waitForTrace((l) => l.kind === 'input' && l.command === 'pause' && trace.indexOf(l) >= paused, 5,
                                   'the pause');
  check(pause !== null, 'hiding the page pauses the game');
  await setHidden(false);
  const resumed = await waitForTrace((l) => l.kind === 'input' && l.command === 'resume' && trace.indexOf(l) >= paused, 5,
                                     'the game playing on');
  check(resumed !== null, 'showing the page again plays on');
  const gameErrors = trace.filter((l) => l.kind === 'log' && (l.type === 'Error' || l.type === 'Exception'));
  check(gameErrors.length === 0,
        'the game logs no errors' + (gameErrors.length ? ': ' + gameErrors.slice(0, 3).map((l) => l.text).join(' | ') : ''));
  check(problems.length === 0, 'the page reports no errors' + (problems.length ? ': ' + problems.join(' | ') : ''));
} catch (error) {
  console.error(`FAIL ${error.message}`);
  status = 1;
} finally {
  await browser.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
fs.writeFileSync(path.join(outDir, 'trace.jsonl'), trace.map((l) => JSON.stringify(l)).join('\n') + '\n');
if (failures.length) status = 1;
console.log(status ? `${failures.length} check(s) failed` : 'the browser build plays');
process.exit(status);
