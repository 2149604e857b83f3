// Runs in the real web view: first frame, then IPC round trips; each figure
// is printed as soon as it is measured, so a run that dies shows how far it got.
(async () => {
  const k = window.__kestrovane;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await k.invoke("bench_first_frame");

  // The page's clock is coarse (1 ms), so calls are timed in batches: the
  // figures are per call, over the batches' means.
  async function measure(what, batches, size, call) {
    for (let i = 0; i < size; i++) await call();  // warm up
    const means = [];
    for (let b = 0; b < batches; b++) {
      const t = performance.now();
      for (let i = 0; i < size; i++) await call();
      means.push((performance.now() - t) / size);
    }
    means.sort((a, b) => a - b);
    const us = (ms) => Math.round(ms * 1000);
    const timing = { n: batches * size, medianUs: us(means[batches >> 1]), minUs: us(means[0]), maxUs: us(means[batches - 1]) };
    await k.invoke("bench_print", { what, timing });
  }

  // The channel alone: a message the bridge refuses before any judging.
  const channel = window.webkit.messageHandlers.kestrovane;
  await measure("bare message channel", 21, 100, () => channel.postMessage("x").catch(() => {}));
  await measure("plugin:app|version (main thread)", 21, 100, () => k.invoke("plugin:app|version"));
  await measure("own command, 100 B result", 21, 100, () => k.invoke("bench_blob", { bytes: 100 }));
  await measure("own command, 64 KiB result", 21, 20, () => k.invoke("bench_blob", { bytes: 64 << 10 }));
  await measure("own command, 1 MB result", 11, 3, () => k.invoke("bench_blob", { bytes: 1 << 20 }));
  await k.invoke("bench_done");
})();
