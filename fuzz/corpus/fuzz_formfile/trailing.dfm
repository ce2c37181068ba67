object A: TB
end
end
