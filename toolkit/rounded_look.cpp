// placeholder: replaced by the rounded look
