local function step(t)
  local x = 1
  return t.pos.x
end
step({})
