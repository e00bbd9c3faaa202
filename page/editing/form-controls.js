// Layout pieces of the project, asset, authorisation and custom-check forms.

export function checkBox(label, name, checked) {
  return `<label class="check-box full"><input type="checkbox" name="${name}"${checked ? ' checked' : ''}> ${label}</label>`;
}

export function formGrid(content) {
  return `<div class="form-grid">${content}</div>`;
}
