// Ids the page makes outside the model (audit entries, findings, evidence
// files, custom checks): the model's id maker without a prefix.
import { uid } from '../model/index.js';

export function pageId() {
  return uid();
}
