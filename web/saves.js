// The player's saves in the browser. The game's data folder is an IDBFS folder, a file system kept
// in the page's IndexedDB: it is read back before the game starts, so the store opens on what the
// last visit saved, and copied back after each write the store commits (the game asks through
// Module.junctionSaves.persist). A browser that refuses IndexedDB (some private modes, storage
// turned off) leaves the reason in refused(); the game then plays on without saving and says so.
// A tab that gives the game up to another tab (index.html) copies once more and then stops, so the
// other tab's saves are never overwritten by this one.
Module.junctionSaves = (function() {
  var folder = '/saves';
  // Reading the saves back waits this long at most: a browser that never answers still gets a game.
  var readSeconds = 10;
  var refused = '';
  var problem = '';
  var copying = false, copyAgain = false;
  var givenUp = false, whenSettled = [];
  var keepAsked = false;

  function describe(error) {
    if (!error) return 'unknown error';
    if (error.name && error.message) return error.name + ': ' + error.message;
    return String(error.message || error.name || error);
  }

  // One copy at a time: writes made while a copy is on its way go in one more copy after it.
  function persist() {
    if (refused || givenUp) return;
    copyNow();
  }
  function copyNow() {
    if (copying) {
      copyAgain = true;
      return;
    }
    copying = true;
    FS.syncfs(false, function(error) {
      copying = false;
      if (error) problem = describe(error);
      if (copyAgain) {
        copyAgain = false;
        copyNow();
        return;
      }
      var waiting = whenSettled;
      whenSettled = [];
      waiting.forEach(function(done) { done(); });
    });
  }

  // The last copy, then no more: `done` runs once it is in IndexedDB.
  function giveUp(done) {
    if (givenUp || refused) {
      givenUp = true;
      done();
      return;
    }
    whenSettled.push(done);
    copyNow();
    givenUp = true;
  }

  // Asks the browser to keep the saves when it runs short of space (it may ask the player, or
  // decide by how much the page is used); once a visit.
  function keepLasting() {
    if (keepAsked || refused || !navigator.storage || !navigator.storage.persist) return;
    keepAsked = true;
    navigator.storage.persisted().then(function(already) {
      return already || navigator.storage.persist();
    }).then(function(kept) {
      if (!kept) console.info('The browser may clear the saves when short of space: it did not promise to keep them');
    }, function() {});
  }

  Module.preRun = [].concat(Module.preRun || []);
  Module.preRun.push(function() {
    // The game keeps its data in $XDG_DATA_HOME/junction.
    ENV.XDG_DATA_HOME = folder;
    try {
      FS.mkdir(folder);
      FS.mount(IDBFS, {}, folder);
    } catch (error) {
      refused = 'its file system cannot keep saves (' + describe(error) + ')';
      return;
    }
    var store = null;
    try {
      store = window.indexedDB;
    } catch (error) {
      refused = 'IndexedDB is not allowed here (' + describe(error) + ')';
      return;
    }
    if (!store) {
      refused = 'this browser has no IndexedDB';
      return;
    }
    addRunDependency('junction-saves');
    var done = false;
    function finish(why) {
      if (done) return;
      done = true;
      if (why) refused = why;
      removeRunDependency('junction-saves');
    }
    var timer = setTimeout(function() {
      finish('IndexedDB did not answer within ' + readSeconds + ' s');
    }, readSeconds * 1000);
    FS.syncfs(true, function(error) {
      clearTimeout(timer);
      finish(error ? 'IndexedDB refused to read the saves (' + describe(error) + ')' : '');
    });
  });

  return {
    refused: function() { return refused; },
    persist: persist,
    giveUp: giveUp,
    keepLasting: keepLasting,
    // True when no copy is on its way or waiting: everything saved so far is in IndexedDB.
    settled: function() { return !copying && !copyAgain; },
    // The failure of a copy since the last call, or ''.
    takeProblem: function() {
      var what = problem;
      problem = '';
      return what;
    },
  };
})();
