// The browser build's speed in headless Chromium: how long the page takes to be playable (the
// first frame of the game scene, and where the time went: download, WebAssembly compile, content,
// the game's own start), and the time the page spends inside each frame of the busiest level
// (level 30) while a thumb keeps its traffic going. Each figure is the median of a few page loads.
// On a phone's viewport (412 x 915 CSS pixels at ratio 2.625, touch) it also gives the canvas'
// share of the screen, its drawing buffer, and what a first visit transfers (each file once).
//
//   node speed.mjs URL [LOADS]   (puppeteer-core from $JUNCTION_NODE_MODULES, else node's own search)
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

const modules = process.env.JUNCTION_NODE_MODULES;
const puppeteer = createRequire(modules ? path.join(modules, 'index.js') : import.meta.url)('puppeteer-core');
const [url, loadsArg] = process.argv.slice(2);
if (!url) {
  console.error('usage: node speed.mjs URL [LOADS]');
  process.exit(2);
}
const loads = Number(loadsArg || 5);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'junction-speed-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: 'new',
  userDataDir: profile,
  // Chromium's sandbox cannot run as root; everyone else keeps it.
  args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--use-angle=swiftshader',
         '--enable-unsafe-swiftshader', '--disable-background-networking', '--disable-component-update',
         '--disable-background-timer-throttling', '--disable-renderer-backgrounding', '--window-size=412,915'],
});

// Opens the page in a fresh context with the game's arguments; resolves the moments (ms after the
// navigation started) the page reached each stage.
async function open(extraArguments) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true});
  // The page's Module gets the extra arguments and marks its stages on the page's clock. Each
  // animation frame callback is timed with the work it resumes (promise continuations run right
  // after it): the game's frame, not the browser's painting and compositing after it.
  // The game scene's trace line marks its build; the first frame that starts after it draws it.
  await page.evaluateOnNewDocument((extra) => {
    window.junctionFrameTimes = [];
    window.junctionPlayable = null;
    let sceneBuilt = null;
    const log = console.log.bind(console);
    console.log = (text, ...rest) => {
      if (sceneBuilt === null && typeof text === 'string' && text.includes('"kind":"scene"') &&
          text.includes('"name":"Game"'))
        sceneBuilt = performance.now();
      log(text, ...rest);
    };
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => request((time) => {
      const started = performance.now();
      callback(time);
      let hops = 0;
      const settled = () => {
        if (++hops < 8) {
          Promise.resolve().then(settled);
          return;
        }
        const now = performance.now();
        // The callbacks of one animation frame (the game's, the page's own) share its time.
        const frames = window.junctionFrameTimes;
        if (frames.length && frames[frames.length - 1].time === time) frames[frames.length - 1].ms += now - started;
        else frames.push({time, ms: now - started});
        if (sceneBuilt !== null && started > sceneBuilt && window.junctionPlayable === null) window.junctionPlayable = now;
      };
      Promise.resolve().then(settled);
    });
    let module;
    Object.defineProperty(window, 'Module', {
      configurable: true,
      get() { return module; },
      set(value) {
        module = value;
        module.arguments = (module.arguments || []).concat(extra);
        const initialized = module.onRuntimeInitialized;
        module.onRuntimeInitialized = function() {
          performance.mark('runtime-ready');
          if (initialized) initialized.apply(this, arguments);
        };
      },
    });
  }, extraArguments);
  // When the trace's first line (the game running) and the game scene's line reached the test, and
  // the game's own clock at the game scene.
  const stages = {};
  let gameFrame = null;
  const frames = [];
  const opened = Date.now();
  page.on('console', async (message) => {
    const text = message.text();
    if (!text.startsWith('{')) return;
    let line;
    try { line = JSON.parse(text); } catch { return; }
    frames.push(line.frame);
    if (stages.firstLine === undefined) stages.firstLine = Date.now() - opened;
    if (line.kind === 'scene' && line.name === 'Game' && gameFrame === null) {
      gameFrame = line.frame;
      stages.gameScene = Date.now() - opened;
      stages.gameClock = line.t * 1000;
      stages.gameFrames = line.frame;
    }
  });
  await page.goto(url + (url.includes('?') ? '&' : '?') + 'trace', {waitUntil: 'load'});
  return {context, page, stages, frames, gameFrame: () => gameFrame};
}

// --- Playable: the first frame after the game scene was built, as the page's clock has it.
const startups = [];
for (let i = 0; i < loads; ++i) {
  const run = await open([]);
  const until = Date.now() + 30000;
  while (Date.now() < until && (await run.page.evaluate(() => window.junctionPlayable)) === null) await sleep(20);
  const timing = await run.page.evaluate(() => {
    const entry = (name) => performance.getEntriesByType('resource').find((e) => e.name.endsWith(name));
    const mark = (name) => performance.getEntriesByName(name)[0];
    return {
      now: window.junctionPlayable,
      wasm: entry('junction.wasm') && entry('junction.wasm').responseEnd,
      data: entry('junction.data') && entry('junction.data').responseEnd,
      js: entry('junction.js') && entry('junction.js').responseEnd,
      ready: mark('runtime-ready') && mark('runtime-ready').startTime,
      // A fresh context is a first visit: every byte it transferred, and how often each file came.
      transferred: [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
                       .reduce((sum, e) => sum + (e.transferSize || 0), 0),
      fetches: ['junction.js', 'junction.wasm', 'junction.data'].map(
          (name) => performance.getEntriesByType('resource').filter((e) => e.name.endsWith(name)).length),
      canvas: (() => {
        const c = document.getElementById('canvas');
        return {area: (c.clientWidth * c.clientHeight) / (innerWidth * innerHeight), width: c.width, height: c.height};
      })(),
    };
  });
  startups.push({...timing, ...run.stages});
  await run.context.close();
}
const pick = (key) => median(startups.map((s) => s[key] || 0));
console.log(`playable (the first frame of the game scene drawn, on the page's clock): ${(pick('now') / 1000).toFixed(2)} s ` +
            `(median of ${loads})`);
console.log(`  junction.js loaded ${pick('js').toFixed(0)} ms, junction.data ${pick('data').toFixed(0)} ms, ` +
            `junction.wasm ${pick('wasm').toFixed(0)} ms, runtime ready (compiled, content unpacked, saves read) ` +
            `${pick('ready').toFixed(0)} ms`);
const first = startups[0];
console.log(`first visit: ${(pick('transferred') / 1e6).toFixed(2)} MB transferred; junction.js, .wasm, .data fetched ` +
            `${first.fetches.join(', ')} time(s) by the page`);
console.log(`canvas: ${(first.canvas.area * 100).toFixed(0)} % of the viewport, drawing buffer ` +
            `${first.canvas.width} x ${first.canvas.height}`);
console.log(`  seen by the test: the game's first trace line ${pick('firstLine')} ms, the game scene ${pick('gameScene')} ms ` +
            `(at ${pick('gameClock').toFixed(0)} ms of game time, frame ${pick('gameFrames')}, most of it the splash's ` +
            'animation)');

// --- Frame time on level 30: the main thread's busy time and the script's share of it, per frame.
const run = await open(['--level', '/content/levels/level_30.json']);
const cdp = await run.page.target().createCDPSession();
await cdp.send('Performance.enable');
const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
const until = Date.now() + 30000;
while (Date.now() < until && run.gameFrame() === null) await sleep(20);
// A thumb on the play area every 1.2 s keeps the traffic going, as the engine's benchmark does.
const thumb = setInterval(() => run.page.touchscreen.tap(206, 640).catch(() => {}), 1200);
await sleep(3000);
const samples = [];
const inFrame = [];
for (let i = 0; i < 5; ++i) {
  await run.page.evaluate(() => { window.junctionFrameTimes = []; });
  const before = await metrics();
  const firstFrame = run.frames[run.frames.length - 1];
  const started = Date.now();
  await sleep(2000);
  const after = await metrics();
  inFrame.push(...(await run.page.evaluate(() => window.junctionFrameTimes.map((f) => f.ms))));
  const frames = run.frames[run.frames.length - 1] - firstFrame;
  samples.push({
    task: ((after.TaskDuration - before.TaskDuration) * 1000) / frames,
    script: ((after.ScriptDuration - before.ScriptDuration) * 1000) / frames,
    rate: frames / ((Date.now() - started) / 1000),
  });
}
clearInterval(thumb);
const buffer = await run.page.evaluate(() => `${document.getElementById('canvas').width} x ${document.getElementById('canvas').height}`);
const sample = (key) => median(samples.map((s) => s[key]));
const sorted = [...inFrame].sort((a, b) => a - b);
const percentile = (p) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
console.log(`level 30: ${percentile(0.5).toFixed(1)} ms inside a frame (median of ${sorted.length} frames; ` +
            `90th percentile ${percentile(0.9).toFixed(1)} ms, slowest ${sorted[sorted.length - 1].toFixed(1)} ms), ` +
            `${sample('rate').toFixed(0)} frames a second (drawing buffer ${buffer}, as the page set it for the frame rate)`);
console.log(`  the page's main thread is busy ${sample('task').toFixed(1)} ms a frame in all (the browser's own ` +
            'painting and compositing of the software-rendered canvas included)');
await run.context.close();
await browser.close();
fs.rmSync(profile, {recursive: true, force: true});
