// Plays the browser build in headless Chromium as a player on a phone would: opens the page,
// waits for the level, taps the play area with a finger when the tutorial's hints say so until the
// level is won, turns the sound off, and reloads the page to see the saved level, coins and sound
// come back. Then it taps every button of the menu and follows where each leads: the settings and
// the shop open and close, the map opens and its PLAY comes back to the game as it was. The run trace (written to the page's console by index.html?trace) says what the game
// did; the screenshots go to the output folder for a person to look at. On the way it checks what
// makes the page a phone app: its manifest, its service worker (the page opens offline), the
// vibration and the sound that starts with the first touch. Then the saves are refused (no
// IndexedDB, then a full quota) and the game plays on with a notice.
//
// Around the game it checks the page a phone player gets: the whole screen at a pixel budget, a
// loading bar, a card asking to turn a phone held sideways, one download of each file, compressed
// (from the server's request log), the saves asked to persist, and a second tab told the game is
// open in the first until it takes over.
//
//   node play_test.mjs URL OUTPUT_DIR [SERVER_LOG]   (puppeteer-core from $JUNCTION_NODE_MODULES, else node's own search)
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

const modules = process.env.JUNCTION_NODE_MODULES;
const puppeteer = createRequire(modules ? path.join(modules, 'index.js') : import.meta.url)('puppeteer-core');

const [url, outDir, serverLog] = process.argv.slice(2);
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
let trace = [];
const problems = [];
// Every console line of the pages but the trace's, with its level.
const consoleLines = [];
let waiters = [];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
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
    // Chromium's sandbox cannot run as root (CI); everyone else keeps it.
    ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-default-apps', '--no-first-run', '--no-default-browser-check', '--metrics-recording-only',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--window-size=412,915',
  ],
});
// A phone held upright: touch input, 412 x 915 CSS pixels (a 9:20 screen) at a phone's pixel
// density. The trace of what it shows is read from its console; `expected` lists page errors a
// scenario asks for.
const phone = {width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true};
async function openPhone(context, expected = []) {
  const page = await context.newPage();
  await page.setViewport(phone);
  page.on('console', (message) => {
    const text = message.text();
    if (text.startsWith('{')) {
      try { onTraceLine(JSON.parse(text)); return; } catch { /* not a trace line */ }
    }
    if (message.type() === 'error' && !text.includes('favicon') && !expected.some((e) => text.includes(e)))
      problems.push(text);
    consoleLines.push({type: message.type(), text});
  });
  page.on('pageerror', (error) => problems.push(error.message));
  // The phone's vibrations, as the page asks for them, and its asks to keep the saves.
  await page.evaluateOnNewDocument(() => {
    window.junctionKeepAsks = 0;
    if (navigator.storage && navigator.storage.persist) {
      const persist = navigator.storage.persist.bind(navigator.storage);
      navigator.storage.persist = () => { window.junctionKeepAsks += 1; return persist(); };
    }
    window.junctionVibrations = [];
    const vibrate = navigator.vibrate ? navigator.vibrate.bind(navigator) : null;
    navigator.vibrate = (pattern) => {
      window.junctionVibrations.push(pattern);
      return vibrate ? vibrate(pattern) : true;
    };
  });
  return page;
}

// The state of the page's sound (SDL's AudioContext) and its clock, or what is missing.
const soundState = (page) => page.evaluate(() => {
  const sdl = window.Module && Module.SDL2;
  return sdl && sdl.audioContext ? `${sdl.audioContext.state} at ${sdl.audioContext.currentTime.toFixed(2)} s`
                                 : 'no AudioContext';
});

// A fresh trace for the next page load; the last one is kept as trace-NAME.jsonl.
function newTrace(name) {
  fs.writeFileSync(path.join(outDir, `trace-${name}.jsonl`), trace.map((l) => JSON.stringify(l)).join('\n') + '\n');
  trace = [];
  waiters = [];
}

// A point of the game's 1080 x 1920 canvas (from its top-left corner) on the page: the canvas is
// scaled to fit the page's canvas element whole and centred in it, as the game lays it out.
async function tapAt(page, x, y) {
  const at = await page.evaluate((x, y) => {
    const box = document.getElementById('canvas').getBoundingClientRect();
    const scale = Math.min(box.width / 1080, box.height / 1920);
    return {x: box.left + (box.width - 1080 * scale) / 2 + x * scale, y: box.top + (box.height - 1920 * scale) / 2 + y * scale};
  }, x, y);
  await page.touchscreen.tap(at.x, at.y);
}
// An active UI object of the game by name, as the game places it on the page ({x, y} in CSS pixels
// and its text or picture), or null.
const uiObject = (page, name) => page.evaluate((name) => {
  if (!window.Module || !Module.ccall) return null;
  const described = Module.ccall('junction_ui_object', 'string', ['string'], [name]);
  if (!described) return null;
  const object = JSON.parse(described);
  const box = document.getElementById('canvas').getBoundingClientRect();
  const onPage = object.x >= 0 && object.y >= 0 && object.x <= box.width && object.y <= box.height;
  return {...object, x: object.x + box.left, y: object.y + box.top, onPage};
}, name);
// The UI object `name` once it is on the page and at rest (a button sliding in is taken where it
// stops); null if it never shows within `seconds`.
async function uiAtRest(page, name, seconds = 10) {
  const until = Date.now() + seconds * 1000;
  let last = null;
  while (Date.now() < until) {
    const object = await uiObject(page, name);
    if (object && object.onPage && last && Math.abs(object.x - last.x) < 0.5 && Math.abs(object.y - last.y) < 0.5)
      return object;
    last = object;
    await sleep(150);
  }
  console.log(`  (no UI object ${name} at rest within ${seconds} s)`);
  return null;
}
// A finger on the UI object `name` once it is at rest.
async function tapUi(page, name, seconds = 10) {
  const object = await uiAtRest(page, name, seconds);
  if (object) await page.touchscreen.tap(object.x, object.y);
  return object;
}
const lines = (kind, test) => trace.filter((l) => l.kind === kind && test(l));
const lastStored = (key) => lines('store', (l) => l.key === key).map((l) => l.value).pop();
// "Not now" on the review prompt, if the game asked for a review since trace line `from`.
async function closeReviewPrompt(page, from = 0) {
  if (!trace.slice(from).find((l) => l.kind === 'sdk' && l.call === 'LaunchReviewFlow')) return;
  await tapUi(page, 'ReviewNotNow');
  await sleep(800);
}
// The trace line of UI object `name` going active (or inactive) after trace line `from`.
const shown = (name, active, from, seconds) =>
  waitForTrace((l) => l.kind === 'ui' && l.object === name && l.active === active && trace.indexOf(l) >= from, seconds,
               `${name} ${active ? 'shown' : 'gone'}`);

// A finger on the play area whenever the tutorial's hint says to tap, until `done` or the time is up.
async function playByHints(page, done, seconds) {
  let seen = trace.length;
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until && !done()) {
    const hint = trace.slice(seen).filter((l) => l.kind === 'ui' && l.object === 'timingText').pop();
    seen = trace.length;
    if (hint && hint.text.startsWith('Tap')) await tapAt(page, 540, 1400);
    await sleep(40);
  }
}

let status = 0;
try {
  const page = await openPhone(browser.defaultBrowserContext());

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
  check(canvas.cssWidth === phone.width && canvas.cssHeight === phone.height,
        `the canvas fills the whole screen (${canvas.cssWidth} x ${canvas.cssHeight} of ${phone.width} x ${phone.height})`);
  check(canvas.width * canvas.height <= 1080 * 1920 * 1.01 && canvas.width >= canvas.cssWidth,
        `the drawing buffer keeps to the game's pixel budget, at a pixel per CSS pixel at least (${canvas.width} x ${canvas.height})`);
  const loaded = await page.evaluate(() => ({
    hidden: document.getElementById('loading').hidden,
    bar: document.getElementById('bar').getAttribute('aria-valuenow'),
  }));
  check(loaded.hidden && loaded.bar === '100', `the loading bar ran to the end and went with the game (${JSON.stringify(loaded)})`);
  const rateFrom = {frame: trace[trace.length - 1].frame, at: Date.now()};

  // A first start asks for a review: "Not now" closes the prompt. Then a finger on the play area
  // starts the level, and after that it switches the light whenever the tutorial's hint says to tap,
  // until the level is won.
  await closeReviewPrompt(page);
  // A phone's browser holds the page's sound until a touch: held here too, whatever this browser allows.
  await page.evaluate(() => window.Module && Module.SDL2 && Module.SDL2.audioContext &&
                            Module.SDL2.audioContext.suspend());
  const soundBeforeTouch = await soundState(page);
  const before = trace.length;
  await tapAt(page, 540, 1400);
  await sleep(500);
  const soundAfterTouch = await soundState(page);
  check(soundBeforeTouch.startsWith('suspended') && soundAfterTouch.startsWith('running'),
        `the sound starts with the first touch (AudioContext ${soundBeforeTouch}, then ${soundAfterTouch})`);
  await playByHints(page, () => lastStored('Level') !== undefined, 60);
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
  const won = await waitForTrace((l) => l.kind === 'store' && l.key === 'Level', 5, 'the level won');
  check(won !== null && won.value === 1, 'the level is won as the hints say, and level 2 is saved');
  const coins = lastStored('Coin');
  let keepAsks = 0;
  for (let i = 0; i < 50 && !keepAsks; ++i) {
    keepAsks = await page.evaluate(() => window.junctionKeepAsks);
    if (!keepAsks) await sleep(100);
  }
  check(keepAsks === 1, `after the first level won the page asks the browser to keep the saves (${keepAsks} asks)`);
  check(coins > 0, `the coins picked up are saved (${coins})`);
  const soundLater = await soundState(page);
  check(soundLater.startsWith('running') && parseFloat(soundLater.split(' at ')[1]) > parseFloat(soundAfterTouch.split(' at ')[1]),
        `the sound plays on (AudioContext ${soundLater})`);
  const pulses = lines('sdk', (l) => l.sdk === 'haptics').length;
  const vibrations = await page.evaluate(() => window.junctionVibrations);
  check(pulses > 0 && vibrations.length === pulses && vibrations.every((ms) => ms > 0),
        `each haptic pulse vibrates the phone (${pulses} pulses, vibrations ${JSON.stringify(vibrations)})`);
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
  // The phone turned sideways: a card asks to turn it upright, and the game waits under it.
  const turned = trace.length;
  await page.setViewport({...phone, width: phone.height, height: phone.width});
  const turnPause = await waitForTrace((l) => l.kind === 'input' && l.command === 'pause' && trace.indexOf(l) >= turned, 5,
                                       'the pause sideways');
  const turnCard = await page.evaluate(() => !document.getElementById('turn').hidden &&
                                             document.getElementById('turn').innerText);
  await page.screenshot({path: path.join(outDir, 'landscape.png')});
  check(turnPause !== null && turnCard === 'Turn your phone upright',
        `sideways the game pauses under "Turn your phone upright" (card: ${JSON.stringify(turnCard)})`);
  await page.setViewport(phone);
  const upright = await waitForTrace((l) => l.kind === 'input' && l.command === 'resume' && trace.indexOf(l) >= turned, 5,
                                     'the game upright again');
  const cardGone = await page.evaluate(() => document.getElementById('turn').hidden);
  check(upright !== null && cardGone, 'upright again the card goes and the game plays on');
  const gameErrors = trace.filter((l) => l.kind === 'log' && (l.type === 'Error' || l.type === 'Exception'));
  check(gameErrors.length === 0,
        'the game logs no errors' + (gameErrors.length ? ': ' + gameErrors.slice(0, 3).map((l) => l.text).join(' | ') : ''));

  // The sound goes off in the settings of the play area's corner: a tap on the settings button,
  // then on the sound button it opens.
  await sleep(1500);
  await page.screenshot({path: path.join(outDir, 'won.png')});
  const soundBefore = lastStored('Sound');
  await tapUi(page, 'SettingsButton');
  await sleep(700);
  await tapUi(page, 'SoundButton');
  const muted = await waitForTrace((l) => l.kind === 'store' && l.key === 'Sound' && l.value !== soundBefore, 5,
                                   'the sound switched');
  check(muted !== null && muted.value === 1, 'the settings turn the sound off, and that is saved');
  // The copy to IndexedDB follows each save within moments; on a slow machine it may take longer.
  await sleep(200);
  let copied = false;
  for (let i = 0; i < 100 && !copied; ++i) {
    copied = await page.evaluate(() => Module.junctionSaves.settled());
    if (!copied) await sleep(100);
  }
  check(copied, 'the saves are copied to IndexedDB after the last save');

  // The first visit over the wire, from the server's log: each file once, compressed.
  if (serverLog) {
    await page.evaluate(() => navigator.serviceWorker.ready);
    await sleep(500);
    const requests = fs.readFileSync(serverLog, 'utf8').trim().split('\n').map((line) => {
      const [method, file, status, bytes, encoding] = line.split(' ');
      return {method, file: file.replace(/^\/|\?.*$/g, '') || 'index.html', status: Number(status), bytes: Number(bytes), encoding};
    });
    const sent = requests.reduce((sum, r) => sum + r.bytes, 0);
    for (const file of ['junction.js', 'junction.wasm', 'junction.data']) {
      const whole = requests.filter((r) => r.file === file && r.status === 200);
      check(whole.length === 1 && whole[0].encoding !== '-',
            `the first visit downloads ${file} once, compressed (${whole.map((r) => `${r.bytes} bytes ${r.encoding}`).join(', ')}; ` +
            `${requests.filter((r) => r.file === file && r.status === 304).length} checks answered "not modified")`);
    }
    console.log(`  the first visit sent ${(sent / 1e6).toFixed(2)} MB in ${requests.length} requests`);
    check(sent <= 1.5e6, `the first visit goes over the wire in 1.5 MB or less (${(sent / 1e6).toFixed(2)} MB)`);
  }

  // The page opened again: the saved level, coins and sound come back from IndexedDB.
  newTrace('first-visit');
  await page.reload({waitUntil: 'load'});
  // A level's start is reported to analytics with its number (0 for the first level).
  const back = await waitForTrace((l) => l.kind === 'scene' && l.name === 'Game', 30, 'the game scene after the reload');
  await waitForTrace((l) => back && l.frame > back.frame + 10, 10, 'frames after the reload');
  await page.screenshot({path: path.join(outDir, 'reloaded.png')});
  const soundBack = await waitForTrace((l) => l.kind === 'store' && l.key === 'Sound', 5, 'the sound setting read');
  check(soundBack && soundBack.value === 1, `the sound stays off (Sound ${soundBack && soundBack.value})`);

  // Every button of the menu, tapped as a finger would, leads where its name says; none starts the level.
  await closeReviewPrompt(page);
  const menuFrom = trace.length;
  for (const {button, panel} of [{button: 'settingObject', panel: 'SettingPanel'}, {button: 'storeObject', panel: 'ShopPanel'}]) {
    const from = trace.length;
    const tapped = await tapUi(page, button);
    const opened = tapped && await shown(panel, true, from, 5);
    await sleep(700);
    if (opened) await page.screenshot({path: path.join(outDir, `menu-${panel}.png`)});
    const closeFrom = trace.length;
    const closing = opened && await tapUi(page, 'ClosePanel');
    const closed = closing && await shown(panel, false, closeFrom, 5);
    check(opened && closed, `${button} opens ${panel}, and its close button closes it`);
  }
  const coinsBefore = await uiObject(page, 'CoinText');
  const carBefore = await uiObject(page, 'mainCarImage');
  const levelBefore = await uiObject(page, 'LevelText');
  const mapFrom = trace.length;
  await tapUi(page, 'mapObject');
  const map = await waitForTrace((l) => l.kind === 'scene' && l.name === 'Map' && trace.indexOf(l) >= mapFrom, 20, 'the map');
  check(map !== null, 'MAP opens the map scene');
  const mapDrawn = await waitForTrace((l) => map && l.frame > map.frame + 10, 10, 'frames of the map');
  check(mapDrawn !== null, 'the map runs frame after frame');
  await sleep(1500);
  await closeReviewPrompt(page, mapFrom);
  await page.screenshot({path: path.join(outDir, 'map.png')});
  const playFrom = trace.length;
  await tapUi(page, 'playButton');
  const backToGame = await waitForTrace((l) => l.kind === 'scene' && l.name === 'Game' && trace.indexOf(l) >= playFrom, 20,
                                        'the game from the map');
  check(backToGame !== null, "the map's PLAY comes back to the game");
  // The menu's buttons slide in as the level is prepared; the labels are read once they rest.
  await uiAtRest(page, 'mapObject');
  const coinsAfter = await uiObject(page, 'CoinText');
  const carAfter = await uiObject(page, 'mainCarImage');
  const levelAfter = await uiObject(page, 'LevelText');
  check(levelBefore && levelAfter && levelAfter.text === levelBefore.text && levelAfter.text === 'LEVEL 2',
        `the level is kept across the map (${levelBefore && levelBefore.text}, then ${levelAfter && levelAfter.text})`);
  check(coinsBefore && coinsAfter && coinsAfter.text === coinsBefore.text && Number(coinsAfter.text) >= coins,
        `the coins are kept across the map (${coinsBefore && coinsBefore.text}, then ${coinsAfter && coinsAfter.text})`);
  check(carBefore && carAfter && carAfter.sprite === carBefore.sprite,
        `the chosen car is kept across the map (${carBefore && carBefore.sprite}, then ${carAfter && carAfter.sprite})`);
  check(!trace.slice(menuFrom).some((l) => l.kind === 'event' && l.name === 'OnTapToPlay'),
        'no menu button, panel or map tap starts the level');
  await page.screenshot({path: path.join(outDir, 'from-map.png')});
  await tapAt(page, 540, 1400);
  const started = await waitForTrace((l) => l.kind === 'sdk' && l.call === 'event' && l.args.event === 'progression' &&
                                           l.args.fields.status === 'start', 10, 'the level started');
  const levelBack = started && started.args.fields.progression01;
  check(levelBack === '1', `after a reload the game plays the saved level, LEVEL 2 (analytics: level ${levelBack})`);
  // The first coin picked up counts on from the saved coins.
  // The counter's first words (the saved coins as the screen shows them) are in the trace too.
  const pickedUp = (l) => l.object === 'CoinText' && Number(l.text) > coins;
  await playByHints(page, () => lines('ui', pickedUp).length > 0, 30);
  const coinUp = await waitForTrace((l) => l.kind === 'ui' && pickedUp(l), 1, 'a coin picked up');
  check(coinUp !== null && Number(coinUp.text) > coins,
        `the saved coins come back (${coins} saved, ${coinUp ? coinUp.text : 'no coin'} after the next pick-up)`);
  check(!lines('log', (l) => l.text && l.text.includes('saves')).length, 'the saves are kept without a word');

  // A phone app: the manifest names the game, full screen and upright, with icons that load.
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="manifest"]');
    if (!link) return null;
    const data = await (await fetch(link.href)).json();
    const icons = [];
    for (const icon of data.icons || []) {
      const response = await fetch(new URL(icon.src, link.href));
      const picture = await createImageBitmap(await response.blob());
      icons.push(`${icon.sizes} ${response.headers.get('content-type')} ${picture.width}x${picture.height}`);
    }
    return {name: data.name, display: data.display, orientation: data.orientation, icons};
  });
  check(manifest && manifest.name === 'Junction' && manifest.display === 'fullscreen' && manifest.orientation === 'portrait' &&
        manifest.icons.includes('192x192 image/png 192x192') && manifest.icons.includes('512x512 image/png 512x512'),
        `the page's manifest makes it an app: ${JSON.stringify(manifest)}`);
  const worker = await page.evaluate(async () => {
    const registration = await navigator.serviceWorker.ready;
    return {active: registration.active && registration.active.state, controlled: !!navigator.serviceWorker.controller,
            caches: await caches.keys()};
  });
  check(worker.active === 'activated' && worker.controlled && worker.caches.length === 1 &&
        worker.caches[0].startsWith('junction-'),
        `the service worker is registered, runs the page and keeps one cache for this build: ${JSON.stringify(worker)}`);
  // Offline, the page opens from the worker's cache and the game plays.
  await page.setOfflineMode(true);
  newTrace('reloaded');
  await page.reload({waitUntil: 'load'});
  const offline = await waitForTrace((l) => l.kind === 'scene' && l.name === 'Game', 30, 'the game scene offline');
  check(offline !== null, 'offline, the page opens from the service worker and the game reaches the level');
  await page.screenshot({path: path.join(outDir, 'offline.png')});
  await page.setOfflineMode(false);

  // A second tab of the game: told the game is open in the first, until it takes over; then the
  // first gives it up, its saves copied.
  const second = await openPhone(browser.defaultBrowserContext());
  const secondFrom = trace.length;
  await second.goto(url, {waitUntil: 'load'});
  let refusedTab = null;
  for (let i = 0; i < 50 && !refusedTab; ++i) {
    refusedTab = await second.evaluate(() => !document.getElementById('elsewhere').hidden &&
                                             document.getElementById('elsewhereText').innerText);
    if (!refusedTab) await sleep(100);
  }
  await second.screenshot({path: path.join(outDir, 'second-tab.png')});
  check(refusedTab === 'Junction is open in another tab' &&
        !trace.slice(secondFrom).some((l) => l.kind === 'scene'),
        `a second tab says "${refusedTab}" and starts no game of its own`);
  await second.click('#takeOver');
  const secondGame = await waitForTrace((l) => l.kind === 'scene' && l.name === 'Splash' && trace.indexOf(l) >= secondFrom, 30,
                                        'the second tab playing');
  const firstGaveUp = await page.evaluate(() => !document.getElementById('elsewhere').hidden &&
                                                document.getElementById('elsewhereText').innerText);
  check(secondGame !== null && firstGaveUp === 'Junction is playing in another tab',
        `"Play here" moves the game to the second tab, and the first says "${firstGaveUp}"`);
  await page.screenshot({path: path.join(outDir, 'gave-up.png')});
  await second.close();
  await page.close();

  // A browser without IndexedDB (storage turned off): the game plays on, with a notice that says so.
  newTrace('offline');
  const privateContext = await browser.createBrowserContext();
  const refusing = await openPhone(privateContext);
  await refusing.evaluateOnNewDocument(() => Object.defineProperty(window, 'indexedDB', {value: undefined}));
  await refusing.goto(url, {waitUntil: 'load'});
  const refusedGame = await waitForTrace((l) => l.kind === 'scene' && l.name === 'Game', 30, 'the game scene');
  const warned = lines('log', (l) => l.type === 'Warning' && l.text.includes('cannot keep the game'));
  check(refusedGame !== null && warned.length === 1,
        'without IndexedDB the game still starts, and says once why it cannot save' +
        (warned.length ? ` ("${warned[0].text}")` : ''));
  await refusing.screenshot({path: path.join(outDir, 'no-saves.png')});
  await tapAt(refusing, 540, 1400);
  const playsOn = await waitForTrace((l) => l.kind === 'event' && l.name === 'OnTapToPlay', 10, 'the level started');
  check(playsOn !== null, 'the level plays without saves');
  // The notice, built with the first screen, goes after a few seconds.
  const noticeGone = await waitForTrace((l) => l.kind === 'ui' && l.object === 'StoreNotice' && l.active === false, 15,
                                        'the notice going');
  check(noticeGone !== null, 'the player saw the notice that progress is not saved (it went after a few seconds)');
  await privateContext.close();

  // A browser whose storage fills up while the game runs: the next save says so once, and play goes on.
  newTrace('no-indexeddb');
  const fullContext = await browser.createBrowserContext();
  const filling = await openPhone(fullContext, ['QuotaExceededError']);
  await filling.goto(url, {waitUntil: 'load'});
  await waitForTrace((l) => l.kind === 'scene' && l.name === 'Game', 30, 'the game scene');
  await filling.evaluate(() => {
    IDBObjectStore.prototype.put = function() { throw new DOMException('the quota is used up', 'QuotaExceededError'); };
  });
  await waitForTrace((l) => l.kind === 'sdk' && l.call === 'LaunchReviewFlow', 3, 'the review prompt');
  await closeReviewPrompt(filling);
  await tapUi(filling, 'SettingsButton');
  await sleep(700);
  await tapUi(filling, 'SoundButton');
  const quota = await waitForTrace((l) => l.kind === 'log' && l.type === 'Error' && l.text.includes('QuotaExceededError'),
                                   5, 'the full storage reported');
  check(quota !== null, 'a save the full storage refuses is reported' + (quota ? ` ("${quota.text}")` : ''));
  const told = await waitForTrace((l) => l.kind === 'ui' && l.object === 'StoreNotice' && l.active === false, 15,
                                  'the notice going');
  check(lines('log', (l) => l.type === 'Error').length === 1 && told !== null,
        'the full storage is reported once, and the player saw the notice');
  await filling.screenshot({path: path.join(outDir, 'storage-full.png')});
  await fullContext.close();

  // A download that fails: the loading screen says so and offers to try again, which plays.
  newTrace('storage-full');
  const flakyContext = await browser.createBrowserContext();
  const flaky = await openPhone(flakyContext, ['junction.wasm', 'ERR_FAILED']);
  let refuse = true;
  await flaky.setRequestInterception(true);
  flaky.on('request', (request) => (refuse && request.url().endsWith('junction.wasm') ? request.abort() : request.continue()));
  await flaky.goto(url, {waitUntil: 'load'});
  let failedLine = null;
  for (let i = 0; i < 100 && !failedLine; ++i) {
    failedLine = await flaky.evaluate(() => !document.getElementById('retry').hidden && document.getElementById('status').innerText);
    if (!failedLine) await sleep(100);
  }
  await flaky.screenshot({path: path.join(outDir, 'download-failed.png')});
  check(failedLine && failedLine.includes('could not be downloaded') && failedLine.includes('junction.wasm'),
        `a failed download is said on the loading screen, with a retry button ("${failedLine}")`);
  refuse = false;
  await flaky.click('#retry');
  const retried = await waitForTrace((l) => l.kind === 'scene' && l.name === 'Game', 30, 'the game after a retry');
  check(retried !== null, 'trying again downloads the game and plays');
  await flakyContext.close();

  check(problems.length === 0, 'the page reports no errors' + (problems.length ? ': ' + problems.join(' | ') : ''));
  const misfiled = consoleLines.filter((l) => l.type === 'warning' && !/^(warning: |Junction will not play offline)/.test(l.text));
  check(misfiled.length === 0,
        'the console shows warnings only for warnings' + (misfiled.length ? ': ' + misfiled.map((l) => l.text).slice(0, 3).join(' | ') : ''));
} catch (error) {
  console.error(`FAIL ${error.message}`);
  status = 1;
} finally {
  await browser.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
newTrace('download-retried');
if (failures.length) status = 1;
console.log(status ? `${failures.length} check(s) failed` : 'the browser build plays');
process.exit(status);
