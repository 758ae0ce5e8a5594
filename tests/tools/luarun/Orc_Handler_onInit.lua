local target = {}

local hp = target.hp + 10
