// Sends a workspace to the host without holding up the page. A large text
// body is slow to upload from a page (seconds for 40 MB), while a Blob body
// goes out about as fast as the host can read it; and turning the text into a
// Blob takes a few hundred milliseconds, so that happens in a worker. The page
// only hands the text over. Where no worker can be made, the Blob is made here.
// A small workspace goes out as text at once: there is nothing to gain.

const LARGE_BODY = 1024 * 1024;

// The worker's whole program: kept self-contained, as it runs from its source text.
function uploadWorker() {
  globalThis.onmessage = async ({ data }) => {
    const { url, headers, text } = data;
    try {
      const response = await fetch(url, { method: 'POST', headers, body: new Blob([text]), cache: 'no-store' });
      const body = await response.text();
      globalThis.postMessage({ status: response.status, revision: response.headers.get('X-VL-Revision'), body });
    } catch {
      globalThis.postMessage({ lost: true });
    }
  };
}

let worker;
let workerFailed = false;

function uploader() {
  if (worker || workerFailed) return worker;
  try {
    const source = new Blob([`(${uploadWorker.toString()})();`], { type: 'text/javascript' });
    worker = new Worker(URL.createObjectURL(source));
  } catch {
    workerFailed = true;
  }
  return worker;
}

async function postHere(url, headers, content) {
  try {
    const response = await fetch(url, { method: 'POST', headers, body: content, cache: 'no-store' });
    return { status: response.status, revision: response.headers.get('X-VL-Revision'), body: await response.text() };
  } catch {
    return { lost: true };
  }
}

// POSTs `text` to `path` of this page's origin. Gives { status, revision, body },
// or { lost: true } when the connection failed. One upload at a time: the
// caller's queue sends the next one only after this one has been answered.
export function postText(path, headers, text) {
  const url = new URL(path, window.location.href).href;
  if (text.length < LARGE_BODY) return postHere(url, headers, text);
  const sender = uploader();
  if (!sender) return postHere(url, headers, new Blob([text]));
  return new Promise((resolve) => {
    sender.onmessage = ({ data }) => resolve(data);
    sender.onerror = () => {
      worker = undefined;
      workerFailed = true;
      resolve(postHere(url, headers, new Blob([text])));
    };
    sender.postMessage({ url, headers, text });
  });
}
