// The shell's global page API, launcher part: opening URLs and paths with the
// user's default application. It attaches itself to the core part's object
// and does nothing where that object is missing.
(function () {
  'use strict';
  var shell = window.__SHELL__;
  if (!shell || !shell.core || shell.launcher) return;
  var invoke = shell.core.invoke;
  shell.launcher = Object.freeze({
    openUrl: function (url, openWith) {
      var args = { url: String(url) };
      if (openWith !== undefined) args.with = String(openWith);
      return invoke('launcher.open_url', args);
    },
    openPath: function (path, openWith) {
      var args = { path: String(path) };
      if (openWith !== undefined) args.with = String(openWith);
      return invoke('launcher.open_path', args);
    },
    revealItemInDir: function (path) { return invoke('launcher.reveal_item', { path: path }); },
  });
})();
