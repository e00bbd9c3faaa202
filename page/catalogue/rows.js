// Constructors of checklist template rows. Members are created in display order; a row
// carries a `unit` only when it asks for a measured value.

export function item(stage, module, key, title, description, criterion, critical, measurement, unit, sourceIds, category) {
  const row = { id: `${stage}-${module}-${key}`, stage, module, title, description, criterion, critical, measurement };
  if (typeof unit === 'string' && unit !== '') row.unit = unit;
  row.sourceIds = [...sourceIds];
  row.category = category;
  return row;
}

export function site(module, key, title, description, criterion, critical, sourceIds) {
  return {
    id: `site-${module}-${key}`,
    stage: 'site',
    module,
    title,
    description,
    criterion,
    critical,
    measurement: false,
    sourceIds: [...sourceIds],
    category: 'site',
  };
}
