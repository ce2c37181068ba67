object A: TB
  X = 1
  S = 'it''s'#10#1103'x'
  Font.Style = [fsBold, fsItalic]
  I = bsSingle
  N = -140737488355327
  object C: TD
    E = []
  end
end
